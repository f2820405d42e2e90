"""The BIOS module builder's parallel compile runner."""
import os
import sys
import tempfile
import unittest

from tools import bios_module_build as build


class ParallelCompileRunner(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def py(self, code):
        return [sys.executable, "-c", code]

    def test_a_free_slot_is_refilled_while_an_older_command_still_runs(self):
        # The first command can only end once the third has run: a runner that waits for its
        # oldest child before starting more would never start the third.
        flag = self.path("flag")
        waiter = self.py("import os,sys,time\n"
                         "for _ in range(400):\n"
                         "    if os.path.exists(%r): sys.exit(0)\n"
                         "    time.sleep(0.05)\n"
                         "print('never released'); sys.exit(1)" % flag)
        self.assertIsNone(build._run_all([waiter, self.py("pass"), self.py("open(%r,'w')" % flag)], 2))

    def test_the_first_failure_is_reported_and_nothing_starts_after_it(self):
        later = self.path("later")
        failure = build._run_all([self.py("print('line one'); print('bad thing'); raise SystemExit(3)"),
                                  self.py("open(%r,'w')" % later)], 1)
        self.assertEqual(failure, "compile failed: bad thing")
        self.assertFalse(os.path.exists(later))

    def test_a_missing_program_is_a_failure_not_an_exception(self):
        self.assertEqual(build._run_all([[self.path("no-such-cc")]], 4),
                         "cannot run %s: No such file or directory" % self.path("no-such-cc"))

    def test_every_command_runs_when_all_succeed(self):
        marks = [self.path("m%d" % i) for i in range(6)]
        self.assertIsNone(build._run_all([self.py("open(%r,'w')" % m) for m in marks], 3))
        self.assertTrue(all(os.path.exists(m) for m in marks))


if __name__ == "__main__":
    unittest.main()
