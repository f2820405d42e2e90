#!/usr/bin/env python3
"""The link-order check run over small build trees made here: C files of a few layers
compiled with the host compiler, the object list and compile database the build writes,
and an allowed list; each case says whether the check must pass and a text its report
must hold."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check_link_layers.py")
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))

# A machine file calling a GPU function (upward inside the core), a GPU file calling the
# front end, and a front-end file calling down.
SOURCES = {
    "machine/memory/bus.c": "int gpu_status(void); int bus_read(void) { return gpu_status(); }\n",
    "gpu/gpu.c": "int host_frames(void); int gpu_status(void) { return host_frames(); }\n",
    "frontend/frame.c": "int bus_read(void); int host_frames(void) { return bus_read(); }\n"
                        "static int local_only(void) { return 1; } int frame_local(void) { return local_only(); }\n",
}


def build_tree(build, sources):
    """Compiles each source (named as if in the tree) into build/, writes the listings."""
    entries, listing = [], []
    for rel, text in sources.items():
        src = os.path.join(build, "src", rel)
        os.makedirs(os.path.dirname(src), exist_ok=True)
        with open(src, "w", encoding="utf-8") as fh:
            fh.write(text)
        obj = os.path.join(build, "obj", rel + ".o")
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        subprocess.run(["cc", "-c", src, "-o", obj], check=True)
        # The compile database names the tree's own path, which places the object.
        entries.append({"directory": build, "file": os.path.join(ROOT, rel), "command": f"cc -o {obj} -c {src}"})
        listing.append(f"part\t{ROOT}\t{obj}")
    with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as fh:
        json.dump(entries, fh)
    with open(os.path.join(build, "runtime_objects.txt"), "w", encoding="utf-8") as fh:
        fh.write("\n".join(listing) + "\n")


def run(allowed_lines, *args):
    with tempfile.TemporaryDirectory() as build:
        build_tree(build, SOURCES)
        allowed = os.path.join(build, "allowed.txt")
        with open(allowed, "w", encoding="utf-8") as fh:
            fh.write("".join(line + "\n" for line in allowed_lines))
        r = subprocess.run([sys.executable, SCRIPT, build, "--allowed", allowed, *args],
                           capture_output=True, text=True)
        return r.returncode, r.stdout


class LinkLayers(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (allowed list, extra args, exit status, text the report holds)
            ([], [], 1, "gpu_status: machine calls it, only GPU defines it"),
            ([], [], 1, "host_frames: GPU calls it, only front end defines it"),
            (["gpu_status", "host_frames"], [], 0, "2 upward name(s), all on the list"),
            # A listed name no longer upward must leave the list.
            (["gpu_status", "host_frames", "bus_read"], [], 1, "bus_read is no longer an upward name"),
            ([], ["--report"], 0, "machine -> GPU: 1"),
            ([], ["--report"], 0, "GPU -> front end: 1"),
        ]
        for allowed, args, status, text in cases:
            with self.subTest(allowed=allowed, args=args, text=text):
                code, out = run(allowed, *args)
                self.assertEqual(code, status, out)
                self.assertIn(text, out)

    def test_calls_down_and_local_names_are_not_counted(self):
        code, out = run(["gpu_status", "host_frames"], "--report")
        self.assertEqual(code, 0, out)
        self.assertNotIn("bus_read", out)  # the front end calling the machine is downward
        self.assertNotIn("local_only", out)


if __name__ == "__main__":
    unittest.main()
