#!/usr/bin/env python3
"""Compiles the code captured at run time (the capture store "overlay_captures.json") into
native shards in the overlay cache.

Each entry of each captured window (a dispatch entry or the start of a run of executed
words) is one unit: the window's bytes from that
entry on are handed to the generator as a PS-X EXE whose entry is the dispatch entry,
and the generator publishes the shard and its ranges manifest into the cache. The
runtime reads the summary line

    PSX_SHARD_RESULT ok=<n> failed=<n> skipped=<n> units=<n>

and "SHARD FAIL [<class>] ..." for each unit that failed.
"""

import argparse
import base64
import binascii
import json
import os
import struct
import subprocess
import sys
import tempfile

SCHEMA = "vavadadiz overlay capture v3"
EXE_HEADER = 2048
# Physical addresses below this are the kernel's: the BIOS writes the same kernel there at
# every boot and its backend must see the kernel's own entries, so no shard is made for it
# (the loader would refuse one anyway).
KERNEL_WINDOW_END = 0x10000


class StoreError(Exception):
    pass


def read_store(path):
    try:
        with open(path, "rb") as f:
            doc = json.loads(f.read().decode("utf-8"))
    except OSError as e:
        raise StoreError("cannot read %s: %s" % (path, e.strerror or e))
    except (ValueError, UnicodeDecodeError) as e:
        raise StoreError("%s is not a capture store: %s" % (path, e))
    if not isinstance(doc, list):
        raise StoreError("%s is not a capture store: the top level is not an array" % path)
    return doc


def hex32(text):
    if not isinstance(text, str) or not text.lower().startswith("0x"):
        raise ValueError(text)
    v = int(text, 16)
    if v > 0xFFFFFFFF:
        raise ValueError(text)
    return v


def window_units(window):
    """(load address, bytes without the guard, sorted entries) of one window."""
    if not isinstance(window, dict) or window.get("schema") != SCHEMA:
        raise ValueError("not a %s window" % SCHEMA)
    load = hex32(window["load_addr"])
    data = base64.b64decode(window["bytes_b64"], validate=True)
    guard = int(window.get("guard_bytes", 0))
    if guard not in (0, 4) or len(data) != int(window["size"]) or len(data) < guard:
        raise ValueError("size and guard do not match the bytes")
    data = data[:len(data) - guard]
    # Dispatch entries, and where each run of executed words begins: code the interpreter
    # reached by a call from interpreted code has no dispatch entry of its own.
    entries = {hex32(pc) for pc in window.get("seeds", [])}
    executed = {hex32(pc) for pc in window.get("executed_pcs", [])}
    entries.update(pc for pc in executed if pc - 4 not in executed)
    entries = sorted(entries)
    return load, data, [e for e in entries if load <= e < load + len(data) and e % 4 == 0]


def exe_image(entry, load, data):
    """A PS-X EXE holding data[entry - load:] loaded at entry."""
    body = data[entry - load:]
    header = bytearray(EXE_HEADER)
    header[0:8] = b"PS-X EXE"
    struct.pack_into("<IIII", header, 0x10, entry, 0, entry, len(body))
    return bytes(header) + body


def generator_command(ravedailer):
    """How to run the generator: a package directory through -m, a program file directly."""
    if os.path.isdir(ravedailer):
        parent, name = os.path.split(os.path.abspath(ravedailer.rstrip("/")))
        return [sys.executable, "-m", name], parent
    return [sys.executable, ravedailer], None


def last_line(text):
    lines = [ln.strip() for ln in text.splitlines() if ln.strip()]
    return lines[-1] if lines else "(no output)"


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--captures", required=True)
    p.add_argument("--game-toml")
    p.add_argument("--ravedailer", required=True)
    p.add_argument("--runtime-include", required=True)
    p.add_argument("--project-root")
    p.add_argument("--out-dir", required=True)
    p.add_argument("--zad", action="store_true")
    p.add_argument("--compiler", choices=("gcc", "tcc"), default="gcc")
    p.add_argument("--gcc")
    p.add_argument("--tcc")
    args = p.parse_args(argv)

    try:
        store = read_store(args.captures)
    except StoreError as e:
        print("SHARD FAIL [store] %s" % e, flush=True)
        print("PSX_SHARD_RESULT ok=0 failed=1 skipped=0 units=1", flush=True)
        return 1

    base_cmd, pythonpath = generator_command(args.ravedailer)
    env = dict(os.environ)
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    if pythonpath:
        env["PYTHONPATH"] = pythonpath + (os.pathsep + env["PYTHONPATH"] if env.get("PYTHONPATH") else "")
    cc = args.tcc if args.compiler == "tcc" else args.gcc
    config = args.game_toml if args.game_toml and os.path.isfile(args.game_toml) else None

    ok = failed = skipped = units = 0
    with tempfile.TemporaryDirectory(prefix="vdz-overlays-") as work:
        for index, window in enumerate(store):
            try:
                load, data, entries = window_units(window)
            except (KeyError, ValueError, TypeError, binascii.Error) as e:
                units += 1
                failed += 1
                print("SHARD FAIL [store] window %d: %s" % (index, e), flush=True)
                continue
            if not entries:
                units += 1
                skipped += 1
                continue
            for entry in entries:
                units += 1
                if entry & 0x1FFFFFFF < KERNEL_WINDOW_END:
                    skipped += 1
                    print("overlay 0x%08X skipped: kernel RAM is the BIOS's" % entry, flush=True)
                    continue
                exe = os.path.join(work, "%08X.exe" % entry)
                with open(exe, "wb") as f:
                    f.write(exe_image(entry, load, data))
                cmd = base_cmd + ["generate", exe, "--out", args.out_dir, "--include", args.runtime_include]
                if config:
                    cmd += ["--config", config]
                # The generator files the shard under the tier of the compiler it builds with.
                cmd += ["--compiler", args.compiler]
                if cc:
                    cmd += ["--cc", cc]
                proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
                out = proc.stdout.decode("utf-8", "replace")
                if proc.returncode == 0:
                    ok += 1
                elif proc.returncode == 1:
                    failed += 1
                    print("%sCOMPILE ERROR at 0x%08X: %s" % ("TCC " if args.compiler == "tcc" else "", entry,
                                                           last_line(out)), flush=True)
                    print("SHARD FAIL [compile] 0x%08X" % entry, flush=True)
                else:
                    # The generator found nothing it could translate from this entry.
                    skipped += 1
                    print("overlay 0x%08X skipped: %s" % (entry, last_line(out)), flush=True)
    print("PSX_SHARD_RESULT ok=%u failed=%u skipped=%u units=%u" % (ok, failed, skipped, units), flush=True)
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
