#!/usr/bin/env python3
"""Each compiled program passes spirv-val for Vulkan 1.1 and enters at "main"; the pack
program declares the extended storage formats it stores r16ui words with."""
import subprocess
import sys


def main(argv):
    val, dis, modules = argv[1], argv[2], argv[3:]
    failed = 0
    if len(modules) != 9:
        print(f"expected 9 modules, got {len(modules)}")
        return 1
    for path in modules:
        run = subprocess.run([val, "--target-env", "vulkan1.1", path], capture_output=True, text=True)
        if run.returncode != 0:
            print(f"{path}: spirv-val: {run.stdout}{run.stderr}")
            failed += 1
            continue
        text = subprocess.run([dis, path], capture_output=True, text=True, check=True).stdout
        entries = [line for line in text.splitlines() if "OpEntryPoint" in line]
        if len(entries) != 1 or '"main"' not in entries[0]:
            print(f"{path}: entry points {entries}")
            failed += 1
        wants_extended = path.endswith("spv_pack_comp.spv")
        if wants_extended != ("OpCapability StorageImageExtendedFormats" in text):
            print(f"{path}: StorageImageExtendedFormats {'missing' if wants_extended else 'unexpected'}")
            failed += 1
    print(f"{len(modules) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
