#!/usr/bin/env python3
"""Builds the native BIOS module of one BIOS image (standard library, and the generator's
package beside it).

    bios_module_build.py --dump <bios image> --toolchain <overlay_toolchain> --stem <STEM>
        --out <module.so> --flavor 0 --arch-abi <name> --compiler gcc|tcc
        [--gcc <path>] [--tcc <path>]

Finds the image's profile in <toolchain>/profiles/<STEM>/bios.toml, runs the generator's
BIOS mode (<toolchain>/vavadadiz-bios: "dump:", "emit:" lines), compiles its sources
("compile:"), checks the library in a child process ("self-check:") and publishes it onto
--out through a temporary name and a rename ("PSX_BIOS_MODULE_PUBLISHED"). Any failure
prints one line, exits non-zero and leaves nothing at --out.
"""

import argparse
import concurrent.futures
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import zlib

# The generator's package lies beside this script, in the source tree and in the staged
# toolchain: the module's units compile with the generator's own flags for its units, and the
# module is checked against the generator's hash and module ABI.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ravedailer import CODEGEN_HASH, build as generator_build  # noqa: E402
from ravedailer.bios_mode import MODULE_ABI  # noqa: E402

IMAGE_SIZE = 524288
EXPORTS = ("psx_bios_module_abi", "psx_bios_module_codegen_hash", "psx_bios_module_init", "psx_bios_module_backend")
IDENTITY = "psx_bios_module_identity"


class BuildFailure(Exception):
    pass


def say(line):
    print(line, flush=True)


def check_image(path):
    try:
        with open(path, "rb") as f:
            data = f.read(IMAGE_SIZE + 1)
    except OSError as e:
        raise BuildFailure("cannot read the BIOS image %s: %s" % (path, e.strerror or e))
    if len(data) != IMAGE_SIZE:
        raise BuildFailure("the BIOS image %s is %d bytes, not %d" % (path, len(data), IMAGE_SIZE))
    return zlib.crc32(data) & 0xFFFFFFFF


def profile_of(toolchain, stem):
    if not stem or "/" in stem or stem.startswith("."):
        raise BuildFailure("bad stem %r" % stem)
    path = os.path.join(toolchain, "profiles", stem, "bios.toml")
    if not os.path.isfile(path):
        raise BuildFailure("no BIOS profile for %s in %s" % (stem, toolchain))
    return path


def run_generator(toolchain, image, profile, src, stem):
    generator = os.path.join(toolchain, "vavadadiz-bios")
    argv = [sys.executable, generator, image, "--profile", profile, "--src", src, "--image-id", stem]
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    last = ""
    for raw in proc.stdout:
        line = raw.decode("utf-8", "replace").rstrip("\r\n")
        if line:
            last = line
        say(line)
    if proc.wait() != 0:
        raise BuildFailure("the generator failed: %s" % (last or "exit %d" % proc.returncode))


def _compile_jobs(sources):
    try:
        cores = len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        cores = os.cpu_count() or 1
    return max(1, min(cores, len(sources)))


def compiler_argv(cc):
    """The compiler behind the compiler cache that VDZ_CC_LAUNCHER names, when that program exists."""
    launcher = os.environ.get("VDZ_CC_LAUNCHER", "")
    found = shutil.which(launcher) if launcher else None
    return [found, cc] if found else [cc]


def _run_all(argvs, jobs, cwd=None):
    """Runs the commands, at most `jobs` at once; the first failure's output, or None."""
    failures = []
    lock = threading.Lock()

    def run(argv):
        with lock:
            if failures:
                return  # nothing new starts after a failure
        try:
            proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=cwd)
        except OSError as e:
            text = "cannot run %s: %s" % (argv[0], e.strerror or e)
        else:
            if proc.returncode == 0:
                return
            lines = proc.stdout.decode("utf-8", "replace").strip().splitlines()
            text = "compile failed: %s" % (lines[-1] if lines else "exit %d" % proc.returncode)
        with lock:
            failures.append(text)

    # A free slot takes the next command at once, whichever child ended; leaving the pool waits for
    # every child, so none outlives a failure.
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        list(pool.map(run, argvs))
    return failures[0] if failures else None


def _include_link(src, include):
    """The toolchain's include folder as the compiles name it: a link beside the sources, or its
    absolute path where no link can be made."""
    target = os.path.abspath(include)
    link = os.path.join(src, "toolchain_include")
    try:
        if not (os.path.islink(link) and os.readlink(link) == target):
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(target, link)
    except OSError:
        return target
    return "toolchain_include"


def compile_module(args, toolchain, src, out):
    include = os.path.join(toolchain, "include")
    sources = sorted(os.path.join(src, n) for n in os.listdir(src) if n.endswith(".c"))
    if args.compiler == "tcc":
        cc = args.tcc or os.path.join(toolchain, "tcc", "tcc")
        say("compile: %d sources with %s" % (len(sources), cc))
        failure = _run_all([[cc, "-shared", "-fPIC", "-O2", "-w", "-I" + include, "-I" + src] + sources +
                            ["-o", out]], 1)
        if failure:
            raise BuildFailure(failure)
        return
    cc = args.gcc or shutil.which("gcc") or shutil.which("cc")
    if not cc:
        raise BuildFailure("no C compiler (gcc or cc) found")
    say("compile: %d sources with %s" % (len(sources), cc))
    gcc = generator_build.is_gcc(cc)
    # Largest first, so the longest unit is not the last one started.
    order = sorted(sources, key=lambda path: -os.path.getsize(path))
    objects = {path: path[:-2] + ".o" for path in sources}
    # Inside the source folder with relative names, the toolchain's headers through a link of
    # a fixed name: a module generated from a toolchain in another folder hashes the same for a
    # compiler cache.
    head = compiler_argv(cc)
    failure = _run_all([head + generator_build.cflags_for(path, gcc) +
                        ["-w", "-I" + _include_link(src, include), "-I.", "-c", os.path.basename(path),
                         "-o", os.path.basename(objects[path])]
                        for path in order], _compile_jobs(sources), cwd=src)
    if failure is None:
        failure = _run_all([[cc, "-shared"] + [objects[path] for path in sources] + ["-o", out]], 1)
    if failure:
        raise BuildFailure(failure)


# ---- self-check: the library's dynamic symbols and its identity words, read from the file
# (the module needs the runtime to be loaded, so it is never run here).

def _elf_symbols(data):
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise BuildFailure("not a 64-bit little-endian ELF library")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum = struct.unpack_from("<HH", data, 0x3A)
    if not shoff or shoff + shnum * shentsize > len(data):
        raise BuildFailure("truncated library")
    sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + k * shentsize) for k in range(shnum)]
    symbols = {}
    for sh in sections:
        if sh[1] != 11:  # SHT_DYNSYM
            continue
        strtab = sections[sh[6]]
        strings = data[strtab[4]:strtab[4] + strtab[5]]
        for k in range(sh[5] // 24):
            name, info, _other, shndx, value, size = struct.unpack_from("<IBBHQQ", data, sh[4] + 24 * k)
            if shndx == 0:
                continue
            end = strings.find(b"\0", name)
            symbols[strings[name:end].decode("ascii", "replace")] = (value, size)
    return symbols, sections


def _read_at(data, sections, addr, size):
    for sh in sections:
        sh_addr, sh_offset, sh_size, sh_type = sh[3], sh[4], sh[5], sh[1]
        if sh_type != 8 and sh_addr <= addr and addr + size <= sh_addr + sh_size:  # not NOBITS
            return data[sh_offset + addr - sh_addr:sh_offset + addr - sh_addr + size]
    raise BuildFailure("identity words outside the file")


def self_check(path, crc):
    """Exit status 0 when the library is a module for this image."""
    try:
        with open(path, "rb") as f:
            data = f.read()
        symbols, sections = _elf_symbols(data)
        missing = [n for n in EXPORTS + (IDENTITY,) if n not in symbols]
        if missing:
            raise BuildFailure("exports missing: " + ", ".join(missing))
        value, size = symbols[IDENTITY]
        abi, code_hash, image_crc = struct.unpack("<III", _read_at(data, sections, value, 12))
        if abi != MODULE_ABI:
            raise BuildFailure("ABI %d, not %d" % (abi, MODULE_ABI))
        if code_hash != CODEGEN_HASH:
            raise BuildFailure("codegen hash %08x, not %08x" % (code_hash, CODEGEN_HASH))
        if image_crc != crc:
            raise BuildFailure("built for image CRC %08X, not %08X" % (image_crc, crc))
    except (BuildFailure, OSError, struct.error) as e:
        print("self-check failed: %s" % e, flush=True)
        return 1
    return 0


def publish(built, out):
    directory = os.path.dirname(os.path.abspath(out))
    fd, tmp = tempfile.mkstemp(prefix=".bios-module-", suffix=".so", dir=directory)
    try:
        with os.fdopen(fd, "wb") as dst, open(built, "rb") as src:
            shutil.copyfileobj(src, dst)
        os.chmod(tmp, 0o755)
        os.replace(tmp, out)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def build(args):
    crc = check_image(args.dump)
    toolchain = os.path.abspath(args.toolchain)
    profile = profile_of(toolchain, args.stem)
    if args.flavor != 0:
        raise BuildFailure("flavor %d is not built here" % args.flavor)
    with tempfile.TemporaryDirectory(prefix="bios-module-") as work:
        src = os.path.join(work, "src")
        run_generator(toolchain, args.dump, profile, src, args.stem)
        built = os.path.join(work, "module.so")
        compile_module(args, toolchain, src, built)
        say("self-check: %s" % os.path.basename(args.out))
        check = subprocess.run([sys.executable, os.path.abspath(__file__), "--self-check", built,
                                "--crc", "%08X" % crc])
        if check.returncode != 0:
            raise BuildFailure("the built module failed its self-check (status %d)" % check.returncode)
        publish(built, args.out)
    say("PSX_BIOS_MODULE_PUBLISHED %s" % args.out)


def main(argv=None):
    p = argparse.ArgumentParser(description="Build the native BIOS module of a BIOS image.")
    p.add_argument("--dump")
    p.add_argument("--toolchain")
    p.add_argument("--stem")
    p.add_argument("--out")
    p.add_argument("--flavor", type=int, default=0)
    p.add_argument("--arch-abi")
    p.add_argument("--compiler", choices=("gcc", "tcc"), default="gcc")
    p.add_argument("--gcc")
    p.add_argument("--tcc")
    p.add_argument("--self-check", metavar="LIBRARY", help=argparse.SUPPRESS)
    p.add_argument("--crc", help=argparse.SUPPRESS)
    try:
        args = p.parse_args(argv)
    except SystemExit as e:
        return 2 if e.code else 0
    if args.self_check:
        return self_check(args.self_check, int(args.crc or "0", 16))
    for name in ("dump", "toolchain", "stem", "out"):
        if not getattr(args, name):
            print("bios_module_build: --%s is required" % name, flush=True)
            return 2
    try:
        build(args)
    except BuildFailure as e:
        print("bios_module_build: %s" % e, flush=True)
        return 1
    except OSError as e:
        print("bios_module_build: %s" % e, flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
