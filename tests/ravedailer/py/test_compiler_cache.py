"""Generated code compiles behind the compiler cache named by VDZ_CC_LAUNCHER, with command
lines that do not depend on the folder the code was generated into."""
import os
import shutil
import stat
import sys
import tempfile
import unittest
from unittest import mock

from tools import bios_module_build
from tools.ravedailer import build

SOURCE = "int rd_value(void) { return 42; }\n"


class CompilerCache(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.log = os.path.join(self.dir.name, "launcher.log")
        # A launcher that records the folder and arguments of every compile, then runs it.
        self.launcher = os.path.join(self.dir.name, "record-cc")
        with open(self.launcher, "w") as f:
            f.write("#!%s\nimport os, sys\n"
                    "with open(%r, 'a') as log: log.write(os.getcwd() + '|' + ' '.join(sys.argv[1:]) + '\\n')\n"
                    "os.execv(sys.argv[1], sys.argv[1:])\n" % (sys.executable, self.log))
        os.chmod(self.launcher, os.stat(self.launcher).st_mode | stat.S_IXUSR)
        self.cc = shutil.which("gcc") or shutil.which("cc")
        if not self.cc:
            self.skipTest("no C compiler")

    def generated(self, *parts):
        src = os.path.join(self.dir.name, *parts)
        os.makedirs(src)
        with open(os.path.join(src, "rd_funcs_0000.c"), "w") as f:
            f.write(SOURCE)
        return src

    def compiles(self):
        with open(self.log) as f:
            return [line.rstrip("\n").split("|", 1) for line in f if " -c " in line]

    def test_two_folders_compile_with_the_same_arguments_behind_the_launcher(self):
        include = os.path.join(self.dir.name, "include")
        os.makedirs(include)
        outs = []
        with mock.patch.dict(os.environ, {"VDZ_CC_LAUNCHER": self.launcher}):
            for parts in (("a", "src"), ("b", "deeper", "src")):
                src = self.generated(*parts)
                out = os.path.join(src, "out.so")
                build.build_shared(self.cc, [os.path.join(src, "rd_funcs_0000.c")], [include, src], out, 1)
                self.assertTrue(os.path.isfile(out))
                outs.append(src)
        runs = self.compiles()
        self.assertEqual([cwd for cwd, _ in runs], outs)
        self.assertEqual(runs[0][1], runs[1][1])
        self.assertNotIn(self.dir.name + "/a", runs[0][1])
        self.assertIn(" -I. ", " %s " % runs[0][1])

    def test_the_bios_module_names_toolchains_in_any_folder_by_one_link(self):
        names = []
        for parts in (("t1", "toolchain", "include"), ("t2", "x", "y", "include")):
            include = os.path.join(self.dir.name, *parts)
            os.makedirs(include)
            with open(os.path.join(include, "h.h"), "w") as f:
                f.write("#define RD_H 1\n")
            src = self.generated(parts[0], "src")
            names.append(bios_module_build._include_link(src, include))
            self.assertTrue(os.path.isfile(os.path.join(src, names[-1], "h.h")))
            # Asking again keeps the link.
            self.assertEqual(bios_module_build._include_link(src, include), names[-1])
        self.assertEqual(names[0], names[1])
        self.assertFalse(os.path.isabs(names[0]))

    def test_without_the_variable_or_with_a_missing_program_the_compiler_runs_alone(self):
        with mock.patch.dict(os.environ):
            os.environ.pop("VDZ_CC_LAUNCHER", None)
            self.assertEqual(build.compiler_argv(self.cc), [self.cc])
        with mock.patch.dict(os.environ, {"VDZ_CC_LAUNCHER": os.path.join(self.dir.name, "no-such-cache")}):
            self.assertEqual(build.compiler_argv(self.cc), [self.cc])
            self.assertEqual(bios_module_build.compiler_argv(self.cc), [self.cc])
        with mock.patch.dict(os.environ, {"VDZ_CC_LAUNCHER": self.launcher}):
            self.assertEqual(bios_module_build.compiler_argv(self.cc), [self.launcher, self.cc])


if __name__ == "__main__":
    unittest.main()


class ParallelCompiles(unittest.TestCase):
    def test_a_finished_compile_frees_its_slot_while_an_older_one_still_runs(self):
        # The first job can only finish once the third has run: with two slots, the third must
        # start in the slot the quick second one frees, not after the first one ends.
        with tempfile.TemporaryDirectory() as tmp:
            fifo = os.path.join(tmp, "fifo")
            os.mkfifo(fifo)
            waits = [sys.executable, "-c",
                     "import signal, sys; signal.alarm(30); sys.exit(0 if open(sys.argv[1]).read() == 'x' else 1)", fifo]
            quick = [sys.executable, "-c", "pass"]
            feeds = [sys.executable, "-c", "import signal, sys; signal.alarm(30); open(sys.argv[1], 'w').write('x')", fifo]
            build._run_many([waits, quick, feeds], 2, cwd=tmp)

    def test_a_failed_compile_is_reported_with_its_output(self):
        fails = [sys.executable, "-c", "import sys; sys.stdout.write('no such symbol'); sys.exit(3)"]
        with self.assertRaises(build.BuildError) as caught:
            build._run_many([[sys.executable, "-c", "pass"], fails], 2)
        self.assertIn("no such symbol", str(caught.exception))
