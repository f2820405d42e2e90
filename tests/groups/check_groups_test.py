#!/usr/bin/env python3
"""The grouping of a GoogleTest program's cases into CTest tests (tests/group_cases.cmake),
run over a small program with awkward names: what each written test runs is what GoogleTest
itself reports running, and together they run every case of the program once."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

CMAKE, SCRIPT, PROGRAM = sys.argv[1:4]
RUN = re.compile(r"^\[ RUN      \] (\S+)$", re.M)
TOKEN = re.compile(r"\[==\[(.*?)\]==\]|([^\s()]+)", re.S)


def ran(argv):
    out = subprocess.run(argv, check=True, capture_output=True, text=True).stdout
    return RUN.findall(out)


def commands(text):
    """The add_test and set_tests_properties calls of a CTest file, as argument lists."""
    calls = []
    for m in re.finditer(r"^(add_test|set_tests_properties)\((.*)\)$", text, re.M):
        calls.append((m.group(1), [a if a else b for a, b in TOKEN.findall(m.group(2))]))
    return calls


class Groups(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        out = os.path.join(cls.tmp.name, "groups.cmake")
        driver = os.path.join(cls.tmp.name, "driver.cmake")
        with open(driver, "w", encoding="utf-8") as fh:
            fh.write(f'include([==[{SCRIPT}]==])\n'
                     f'vdz_group_cases_impl(EXECUTABLE [==[{PROGRAM}]==] EXECUTOR [==[env;GTEST_COLOR=no]==]\n'
                     f'  WORKING_DIR [==[{cls.tmp.name}]==] PROPERTIES [==[ENVIRONMENT;VDZ_TEST=1]==]\n'
                     f'  CASES 3 TIMEOUT 60 CTEST_FILE [==[{out}]==])\n')
        subprocess.run([CMAKE, "-P", driver], check=True)
        with open(out, encoding="utf-8") as fh:
            calls = commands(fh.read())
        cls.tests = {args[0]: args[1:] for kind, args in calls if kind == "add_test"}
        cls.props = {args[0]: args[2:] for kind, args in calls if kind == "set_tests_properties"}
        cls.enabled = ran([PROGRAM])
        cls.every = ran([PROGRAM, "--gtest_also_run_disabled_tests"])

    def test_every_enabled_case_runs_in_exactly_one_test(self):
        seen = []
        for name, argv in self.tests.items():
            if "DISABLED" not in self.props[name]:
                seen += ran(argv)
        self.assertEqual(sorted(seen), sorted(self.enabled))

    def test_disabled_cases_keep_a_disabled_test_each(self):
        disabled = sorted(set(self.every) - set(self.enabled))
        self.assertEqual(disabled, ["DISABLED_Off.Whole", "Plain.DISABLED_Three"])
        marked = {n: ran(a) for n, a in self.tests.items() if "DISABLED" in self.props[n]}
        self.assertEqual(sorted(marked), ["Off.Whole", "Plain.Three"])
        self.assertEqual(sorted(c for r in marked.values() for c in r), disabled)

    def test_a_long_suite_is_cut_into_groups_of_near_equal_size(self):
        sizes = {n: len(ran(a)) for n, a in self.tests.items() if n.startswith("Many/Long.*")}
        self.assertEqual(sizes, {"Many/Long.* (1/3)": 3, "Many/Long.* (2/3)": 2, "Many/Long.* (3/3)": 2})
        self.assertEqual(len(ran(self.tests["Plain.*"])), 2)

    def test_printed_parameters_and_types_do_not_reach_the_names(self):
        names = [n for n in self.tests if n.startswith(("Marks/", "Typed/"))]
        self.assertEqual(sorted(names), ["Marks/Printed.* (1/2)", "Marks/Printed.* (2/2)", "Typed/0.*", "Typed/1.*"])

    def test_the_programs_properties_and_folder_reach_every_test(self):
        for name, argv in self.tests.items():
            self.assertEqual(argv[:3], ["env", "GTEST_COLOR=no", PROGRAM], name)
            props = self.props[name]
            self.assertIn("ENVIRONMENT", props, name)
            self.assertEqual(props[props.index("ENVIRONMENT") + 1], "VDZ_TEST=1", name)
            self.assertEqual(props[props.index("WORKING_DIRECTORY") + 1], self.tmp.name, name)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
