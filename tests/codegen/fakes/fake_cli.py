#!/usr/bin/env python3
"""Stands in for the generator CLI and its update_disc_set.py helper in the setup-host tests.

Every call is recorded into $FAKE_CLI_RECORD_DIR as one file holding the script path and
its arguments separated by NUL bytes, exactly as received. $FAKE_CLI_PLAN names a JSON file keyed by
subcommand ("generate", "rebuild", "diagnostics", "update_disc_set"), each with:
  lines         text lines to print; {"stderr": text} prints to standard error
  make_product  create the product executable named by --build-dir/--diagnostic-dir and --exe-basename
  signal        kill ourselves with this signal after printing
  exit          exit status (default 0)
"""
import json
import os
import stat
import sys

PRODUCT = """#!/bin/sh
d=${0%/*}
: > "$d/product_argv"
for a in "$@"; do printf '%s\\0' "$a" >> "$d/product_argv"; done
pwd > "$d/product_cwd"
"""


def arg_after(args, flag):
    for i, a in enumerate(args[:-1]):
        if a == flag:
            return args[i + 1]
    return None


def make_product(args):
    folder = arg_after(args, "--diagnostic-dir") or arg_after(args, "--build-dir")
    name = arg_after(args, "--exe-basename")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(PRODUCT)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def main():
    args = sys.argv[1:]
    if os.path.basename(sys.argv[0]) == "update_disc_set.py":
        command = "update_disc_set"
    else:
        command = args[0] if args else ""
    record_dir = os.environ.get("FAKE_CLI_RECORD_DIR")
    if record_dir:
        n = len(os.listdir(record_dir))
        with open(os.path.join(record_dir, "%03d-%s" % (n, command)), "wb") as f:
            f.write(b"\0".join(os.fsencode(a) for a in sys.argv))
    plan = {}
    plan_path = os.environ.get("FAKE_CLI_PLAN")
    if plan_path and os.path.exists(plan_path):
        with open(plan_path) as f:
            plan = json.load(f).get(command, {})
    for line in plan.get("lines", []):
        stream = sys.stdout
        if isinstance(line, dict):
            stream, line = sys.stderr, line["stderr"]
        stream.write(line + "\n")
        stream.flush()
    if plan.get("make_product"):
        make_product(args)
    if plan.get("signal"):
        os.kill(os.getpid(), plan["signal"])
    sys.exit(plan.get("exit", 0))


main()
