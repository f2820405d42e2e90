#!/usr/bin/env python3
"""The document path check and the switch list run over small trees written here: each case
names the files of a tree, whether the check must pass, and a text its report must hold."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_trees import run_over_tree  # noqa: E402

PATHS = "check_doc_paths.py"
SWITCHES = "list_switches.py"


def run(script, files, *args):
    return run_over_tree(script, files, *args)


SOURCES = {
    "machine/cpu/predecode.cpp": "",
    "machine/cpu/predecode.h": "",
    "render_gl/gl_batch_flat.cpp": "",
    "render_gl/seams/mods.h": "",
    "launcher/moderation_list.cpp": "",
    "docs/images/demo.png": "",
}


class DocPaths(unittest.TestCase):
    CASES = [
        # (what, files, passes, report text)
        ("a path from the root", {"README.md": "See `machine/cpu/predecode.cpp`.\n"}, True, "every name found"),
        ("a folder", {"README.md": "The `render_gl/` folder.\n"}, True, ""),
        ("a glob inside one name", {"README.md": "`gl_batch*` and `predecode.*`\n"}, True, ""),
        ("a short name after its folder", {"docs/gpu.md": "(`render_gl/`: `gl_batch_flat.cpp`)\n"}, True, ""),
        ("the tail of a path", {"README.md": "`seams/mods.h`\n"}, True, ""),
        ("a picture", {"README.md": "![demo](docs/images/demo.png)\n"}, True, ""),
        ("a page link relative to its page", {"docs/a.md": "[b](b.md)\n", "docs/b.md": ""}, True, ""),
        ("a file gone", {"README.md": "x\nSee `machine/cpu/interp_old.cpp`.\n"}, False,
         "README.md:2: names `machine/cpu/interp_old.cpp`"),
        ("a bare file name gone", {"render_gl/README.md": "| `gl_renderer_standin.cpp` | x |\n"}, False,
         "render_gl/README.md:1: names `gl_renderer_standin.cpp`"),
        ("a glob that matches nothing", {"docs/x.md": "`launcher/emoji*.cpp`\n"}, False, "launcher/emoji*.cpp"),
        ("a glob may not cross a folder", {"README.md": "`machine/*.cpp`\n"}, False, "machine/*.cpp"),
        ("a picture gone", {"README.md": "![l](docs/images/launcher.png)\n"}, False, "docs/images/launcher.png"),
        ("a page link gone", {"docs/a.md": "[c](c.md)\n"}, False, "docs/a.md:1: names `c.md`"),
        ("a folder README's own folder first", {"launcher/README.md": "`moderation_list.*`\n"}, True, ""),
        ("build outputs, placeholders, options, URLs and test filters are not files",
         {"README.md": "`build/vavadadiz` `<exe>/settings.toml` `--debug-port` `https://x.org/a.md` `CpuState.*`\n"},
         True, ""),
        ("words that are not file names", {"README.md": "`[video] vsync` `psx::env::text` `1.5x` `PSX_VSYNC`\n"}, True,
         ""),
        ("fenced blocks are commands, not names", {"README.md": "```sh\ncat gone.txt\n```\n"}, True, ""),
        ("double quotes name the program's own files", {"README.md": "\"settings.toml\" beside it\n"}, True, ""),
    ]

    def test_cases(self):
        for what, files, passes, text in self.CASES:
            with self.subTest(what):
                code, out = run(PATHS, {**SOURCES, **files})
                self.assertEqual(code, 0 if passes else 1, out)
                self.assertIn(text, out)


SWITCH_TABLE = (
    'const Switch<bool> kHeadless{"PSX_HEADLESS", set_at_all};\n'
    "struct T {\n"
    '    : vsync{"PSX_VSYNC", decimal},\n'
    "};\n"
    '// "PSX_OLD_NAME" is not read any more\n'
    'const char* text = "NOT_A_SWITCH";\n'
)
PAGE_HEAD = "# Environment switches\n\n"


class SwitchList(unittest.TestCase):
    def listing(self, files):
        code, out = run(SWITCHES, files)
        self.assertEqual(code, 0, out)
        return out

    def test_lists_tables_and_other_switch_definitions(self):
        out = self.listing({
            "app/app_switches.cpp": SWITCH_TABLE,
            "enhance/text.cpp": 'const env::Switch<bool> kLang{"PSX_LANG", t};\nint f() { g("NOT_ONE"); }\n',
            "tests/app/x_switches.cpp": 'const Switch<bool> kTest{"PSX_TEST_ONLY", t};\n',
        })
        self.assertIn("- `app/app_switches.cpp`: `PSX_HEADLESS`, `PSX_VSYNC`\n", out)
        self.assertIn("- `enhance/text.cpp`: `PSX_LANG`\n", out)
        for absent in ("PSX_OLD_NAME", "NOT_A_SWITCH", "NOT_ONE", "PSX_TEST_ONLY"):
            self.assertNotIn(absent, out)
        self.assertIn("3 names in all", out)

    def test_check_passes_on_the_list_and_fails_on_a_stale_one(self):
        sources = {"app/app_switches.cpp": SWITCH_TABLE}
        listing = self.listing(sources)
        code, out = run(SWITCHES, {**sources, "docs/environment.md": PAGE_HEAD + listing}, "--check")
        self.assertEqual(code, 0, out)
        stale = listing.replace("`PSX_VSYNC`", "`PSX_VSYNC`, `PSX_GONE`")
        code, out = run(SWITCHES, {**sources, "docs/environment.md": PAGE_HEAD + stale}, "--check")
        self.assertEqual(code, 1, out)
        self.assertIn("does not list the switch tables as they are", out)
        code, out = run(SWITCHES, sources, "--check")
        self.assertEqual(code, 1, out)


if __name__ == "__main__":
    unittest.main()
