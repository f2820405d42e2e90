#!/usr/bin/env python3
"""The stand-in and switch check run over small trees written here: each case names the
files of a tree, whether the check must pass, and a text its report must hold."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_trees import run_over_tree  # noqa: E402


def run(files):
    return run_over_tree("check_standins.py", files)


TABLE_HEADER = '#include "machine/core/env_switches.h"\nextern const psx::env::Switch<bool> kFlag;\n'
DEFINITION = 'const psx::env::Switch<bool> kFlag{"PSX_FLAG", psx::env::starts_with_one};\n'
WRAPPED = ('const psx::env::Switch<std::optional<std::string>> kLang{\n'
           '    "PSX_LANG", psx::env::optional_text, psx::env::ReadAt::EachUse};\n')
ALIAS = "using RouteText = env::Switch<std::optional<std::string>>;\n"

CASES = [
    # (what, files, passes, the report holds)
    ("a switch defined in its folder's table passes",
     {"enhance/enhance_switches.h": TABLE_HEADER, "enhance/enhance_switches.cpp": DEFINITION}, True, ""),
    ("a switch defined outside a table fails, naming file and variable",
     {"enhance/text_xlate.cpp": "\n" + DEFINITION}, False,
     'enhance/text_xlate.cpp:2: defines switch "PSX_FLAG" outside the switch tables'),
    ("a definition whose name wraps to the next line is named",
     {"savestate/replay/replay_host.cpp": WRAPPED}, False, 'savestate/replay/replay_host.cpp:1: defines switch "PSX_LANG"'),
    ("a switch constructed with parentheses fails",
     {"app/stages/machine_start.cpp": 'static psx::env::Switch<int> kWait("PSX_WAIT", parse);\n'}, False,
     'app/stages/machine_start.cpp:1: defines switch "PSX_WAIT"'),
    ("a named switch defined outside a table fails",
     {"codegen/host/host_config.cpp": "const psx::env::NamedSwitch<bool> kNamed{psx::env::set_at_all};\n"}, False,
     'codegen/host/host_config.cpp:1: defines switch "kNamed"'),
    ("a switch defined through a table's alias outside a table fails",
     {"debug/input/input_route_switches.h": ALIAS, "debug/route_dump.cpp": 'const RouteText kDump{"PSX_DUMP", text};\n'},
     False, 'debug/route_dump.cpp:1: defines switch "PSX_DUMP"'),
    ("the alias used inside a table passes",
     {"debug/input/input_route_switches.h": ALIAS,
      "debug/input/input_route_switches.cpp": 'const RouteText kDump{"PSX_DUMP", text};\n'}, True, ""),
    ("declarations, members and references outside a table pass",
     {"netplay/netplay_config.cpp": "void take(const psx::env::Switch<const char*>& s, int& field);\n",
      "codegen/loader/loader_internal.h": "struct T {\n    psx::env::Switch<bool> perf_diag;\n};\n",
      "debug/server/debug_switches.h": "extern const env::Switch<std::optional<long>> kIntroProbe;\n",
      "frontend/frame/pacing.cpp": "if (psx::switches::kFlag.get()) pace();\n"}, True, ""),
    ("getenv outside a table fails, naming the variable",
     {"frontend/audio/out.cpp": 'const char* d = getenv("SDL_AUDIODRIVER");\n'}, False,
     'frontend/audio/out.cpp:1: reads "SDL_AUDIODRIVER" from the environment outside the switch tables'),
    ("the switch helper's text outside a table fails",
     {"gpu/screen.cpp": 'auto s = psx::env::string("PSX_SCREEN");\n'}, False,
     'gpu/screen.cpp:1: reads "PSX_SCREEN" from the environment'),
    ("getenv in the switch helper and in a table passes",
     {"machine/core/env_switches.cpp": "return std::getenv(name);\n",
      "gpu/gpu_switches.cpp": 'const char* t = psx::env::text("PSX_SCREEN");\n'}, True, ""),
    ("tests, benchmarks and tools are not checked",
     {"tests/frontend/a_test.cpp": DEFINITION + 'setenv("X", "1", 1); getenv("X");\n',
      "bench/b.cpp": DEFINITION, "tools/t.cpp": 'getenv("HOME");\n'}, True, ""),
    ('"not built" outside a stand-in fails', {"mods/mods.cpp": 'log("mods not built");\n'}, False,
     'mods/mods.cpp:1: says "not built" outside a stand-in file'),
    ('"not built" in a stand-in and the fixed message pass',
     {"mods/mods_standin.cpp": 'log("mods not built");\n', "app/main.cpp": 'puts("not built yet");\n'}, True, ""),
]


class CheckStandins(unittest.TestCase):
    def test_cases(self):
        for what, files, passes, holds in CASES:
            with self.subTest(what):
                rc, out = run(files)
                self.assertEqual(rc, 0 if passes else 1, out)
                self.assertIn(holds, out)
                if not passes:
                    self.assertEqual(len(out.splitlines()), 1, out)


if __name__ == "__main__":
    unittest.main()
