#!/usr/bin/env python3
"""The layer check run over small trees written here: each case names the files of a tree,
whether the check must pass, and a text its report must hold."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_trees import SCRIPTS, run_over_tree  # noqa: E402

SCRIPT = os.path.join(SCRIPTS, "check_layers.py")


def run(files, *args):
    return run_over_tree("check_layers.py", files, *args)


def inc(path):
    return f'#include "{path}"\n'


DOWNWARD = {
    "machine/memory/bus.h": "",
    "machine/cpu/interp.cpp": inc("machine/memory/bus.h") + inc("machine/seams/debug.h"),
    "machine/seams/debug.h": inc("machine/core/env.h"),
    "machine/core/env.h": "",
    "gpu/gpu.cpp": inc("machine/memory/bus.h") + inc("machine/cpu/cpu_state.h"),
    "devices/cdrom.cpp": inc("gpu/gpu.h") + inc("machine/memory/bus.h"),
    "savestate/slots.h": inc("config/file_replace.h"),
    "frontend/frame/host_frame.cpp": inc("savestate/slots.h") + inc("platform/platform.h") + "#include <vector>\n",
    "platform/window.cpp": "#include <SDL2/SDL.h>\n",
    "launcher/theme.cpp": inc("runtime_ui/seams/launcher.h"),
    "app/main.cpp": inc("frontend/frame/host_frame.h") + inc("launcher/theme.h") + inc("nlohmann/json.hpp"),
    "tests/app/main_test.cpp": inc("app/main.h") + inc("frontend/frame/host_frame.h"),
    "docs/notes.md": "",
}

CASES = [
    # (what, files, passes, the report holds)
    ("downward includes, seams and libraries pass", DOWNWARD, True, ""),
    ("settings including start-up fails", {"config/paths.cpp": inc("app/host_resolve.h")}, False,
     'config/paths.cpp:1: includes "app/host_resolve.h": settings includes start-up, which is above it'),
    ("the GPU including a device fails", {"gpu/display.cpp": "\n" + inc("devices/mdec/mdec.h")}, False,
     "gpu/display.cpp:2:"),
    ("the front end including start-up fails", {"frontend/input/bindings.cpp": inc("app/settings/runtime_paths.h")}, False,
     "front end includes start-up"),
    ("the runtime-UI library including the front end fails",
     {"runtime_ui/menu.cpp": inc("frontend/osd/host_osd.h")}, False,
     "platform and runtime UI includes front end"),
    ("a circle inside one layer fails",
     {"savestate/a.cpp": inc("netplay/b.h"), "netplay/b.cpp": inc("savestate/a.h")}, False,
     "circle between folders netplay, savestate"),
    ("a three-folder circle is reported as one",
     {"enhance/a.cpp": inc("debug/b.h"), "debug/b.cpp": inc("hdassets/c.h"), "hdassets/c.cpp": inc("enhance/a.h")},
     False, "circle between folders debug, enhance, hdassets"),
    ("a machine folder including one above it fails",
     {"machine/memory/bus.cpp": inc("machine/cpu/interp.h")}, False,
     "machine/memory includes machine/cpu, which is above it"),
    ("a machine folder outside the machine's order fails",
     {"machine/extra/x.cpp": inc("machine/cpu/interp.h")}, False, "has no place in the machine's order"),
    ("a top-level folder without a row fails", {"newthing/a.cpp": ""}, False,
     "newthing/: has no place in the layer table"),
    ("the product including a test's header fails", {"app/main.cpp": inc("tests/support/temp_dir.h")}, False,
     "the product includes tests/"),
    ("SDL outside the platform layer fails", {"frontend/audio/out.cpp": "#include <SDL2/SDL_audio.h>\n"}, False,
     "SDL outside platform/"),
    ("a relative include is resolved before it is judged", {"config/a/b.cpp": inc("../../app/x.h")}, False,
     'includes "app/x.h": settings includes start-up'),
]


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for what, files, passes, holds in CASES:
            with self.subTest(what):
                rc, out = run(files)
                self.assertEqual(rc, 0 if passes else 1, out)
                self.assertIn(holds, out)

    def test_the_document_must_name_the_script_layers(self):
        table = subprocess.run([sys.executable, SCRIPT, "--table"], capture_output=True, text=True,
                               check=True).stdout.splitlines()
        self.assertEqual(table[0], "| layer (bottom up) | folders |")
        self.assertIn("| start-up | `app/` |", table)
        with_what = [table[0] + " what |", "|---|---|---|"] + [row + " a word |" for row in table[2:]]
        swapped = table[:2] + [table[3], table[2]] + table[4:]
        short = table[:-1]
        for what, lines, passes in [
            ("the script's own table", table, True),
            ("a third column saying what each layer is", with_what, True),
            ("two rows swapped", swapped, False),
            ("the top row missing", short, False),
            ("no table", ["# Architecture"], False),
        ]:
            with self.subTest(what):
                rc, out = run({"docs/architecture.md": "# Architecture\n\n" + "\n".join(lines) + "\n\nText.\n"},
                              "--doc")
                self.assertEqual(rc, 0 if passes else 1, out)


if __name__ == "__main__":
    unittest.main()
