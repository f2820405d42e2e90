#!/usr/bin/env python3
"""Fills the demo's game.toml with the addresses of the symbols it names as {{name}}, read from
the linked demo, and lists each as "name 0xADDRESS" for the tests.

    fill_demo_sites.py --elf demo.elf --in game.toml.cfg --out game.toml [--symbols sites.txt]
                       [--also NAME ...]

--also lists further symbols the tests need beside those game.toml names.

A name the demo does not define stops the build: a site the generator cannot find would be
refused later anyway, and this says which one.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import psxexe  # noqa: E402

TOKEN = re.compile(r"\{\{([A-Za-z_][A-Za-z0-9_]*)\}\}")


def write_atomic(path, text):
    tmp = path + ".tmp-%d" % os.getpid()
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    p = argparse.ArgumentParser()
    p.add_argument("--elf", required=True)
    p.add_argument("--in", dest="src", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--symbols")
    p.add_argument("--also", action="append", default=[])
    args = p.parse_args(argv)
    with open(args.elf, "rb") as f:
        elf = f.read()
    with open(args.src) as f:
        text = f.read()
    found = {}

    def fill(m):
        name = m.group(1)
        if name not in found:
            value = psxexe.symbol_value(elf, name)
            if value is None:
                raise SystemExit("fill_demo_sites: %s: the demo defines no symbol %s" % (args.elf, name))
            found[name] = value
        return "%08X" % found[name]
    write_atomic(args.out, TOKEN.sub(fill, text))
    for name in args.also:
        fill(re.match(r"(.*)", name))
    if args.symbols:
        write_atomic(args.symbols, "".join("%s 0x%08X\n" % kv for kv in sorted(found.items())))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
