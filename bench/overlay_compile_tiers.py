#!/usr/bin/env python3
"""How soon code loaded at run time runs compiled: the background compile's driver
(tools/compile_overlays.py, as the runtime runs it) over a capture store of one window of random
guest code, the kind bench/ravedailer_compile_cost.py compiles, entered at some of its
functions. Prints the wall time and CPU seconds (the driver and its children) of each run:

  quick tier (tcc at hand): run 1 builds with tcc and ends (the code runs compiled from then),
  run 2 builds with gcc (the session takes gcc's build up), run 3 finds everything built;
  gcc alone (--no-quick-tier): run 1 builds with gcc, run 2 finds everything built.

    python3 bench/overlay_compile_tiers.py [--insns 4000] [--seed 1] [--entry-every 8]
"""

import argparse
import base64
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(REPO, "bench"))
sys.path.insert(0, os.path.join(REPO, "tests", "ravedailer", "py"))

import ravedailer_compile_cost as cost  # noqa: E402

DRIVER = os.path.join(REPO, "tools", "compile_overlays.py")


def store_of(words, entries):
    data = b"".join(w.to_bytes(4, "little") for w in words) + b"\0" * 4
    return [{
        "schema": "vavadadiz overlay capture v3",
        "load_addr": "0x%08X" % cost.BASE,
        "size": len(data),
        "guard_bytes": 4,
        "bytes_b64": base64.b64encode(data).decode(),
        "executed_pcs": ["0x%08X" % e for e in entries],
        "dispatch_entry_pcs": ["0x%08X" % e for e in entries],
        "dispatch_entry_segments": {"kuseg": [], "kseg0": ["0x%08X" % e for e in entries], "kseg1": []},
        "function_entry_pcs": [],
        "seeds": ["0x%08X" % e for e in entries],
    }]


def one_run(store, cache, extra):
    cpu0, t0 = cost.child_cpu(), time.monotonic()
    proc = subprocess.run([sys.executable, DRIVER, "--captures", store, "--ravedailer",
                           os.path.join(REPO, "tools", "ravedailer"), "--runtime-include", REPO, "--out-dir", cache,
                           "--compiler", "gcc"] + extra,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=dict(os.environ, VDZ_CC_LAUNCHER=""))
    wall, cpu = time.monotonic() - t0, cost.child_cpu() - cpu0
    out = proc.stdout.decode("utf-8", "replace")
    result = [ln for ln in out.splitlines() if ln.startswith("PSX_SHARD_RESULT")]
    if proc.returncode != 0 or not result:
        raise SystemExit("the driver failed:\n" + out[-3000:])
    return wall, cpu, result[-1][len("PSX_SHARD_RESULT "):]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--insns", type=int, default=4000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--entry-every", type=int, default=8, help="every Nth function is entered from outside")
    a = ap.parse_args()
    words = cost.random_program(random.Random(a.seed), a.insns)
    funcs = max(1, len(words) // cost.FUNC_WORDS)
    entries = [cost.BASE + k * cost.FUNC_WORDS * 4 for k in range(0, funcs, a.entry_every)]
    quick = shutil.which("tcc") is not None
    print("%d guest words in one window, %d entries; %s" % (len(words), len(entries),
                                                          "tcc on PATH" if quick else "no tcc: gcc alone"))
    with tempfile.TemporaryDirectory(prefix="vdz-tiers-") as tmp:
        store = os.path.join(tmp, "overlay_captures.json")
        with open(store, "w") as f:
            json.dump(store_of(words, entries), f)
        for name, extra, runs in (("quick tier", [], 3), ("gcc alone", ["--no-quick-tier"], 2)):
            if name == "quick tier" and not quick:
                continue
            cache = os.path.join(tmp, name.replace(" ", "_"))
            total = 0.0
            for k in range(1, runs + 1):
                wall, cpu, result = one_run(store, cache, extra)
                total += wall
                print("  %-10s run %d: %6.2f s wall (%6.2f s since the first began), %6.2f s CPU  %s"
                      % (name, k, wall, total, cpu, result))


if __name__ == "__main__":
    main()
