"""The hand-computed cases of test_codegen with the generated units (and their stand-alone host)
built by tcc, as the cache's tcc tier builds them: every case must give the same results."""

import shutil
import unittest

import test_codegen

TCC = shutil.which("tcc")


@unittest.skipUnless(TCC, "no tcc")
class CodegenWithTcc(unittest.TestCase):
    def test_every_hand_computed_case_holds_with_tcc(self):
        saved = test_codegen.CC
        test_codegen.CC = TCC
        try:
            suite = unittest.defaultTestLoader.loadTestsFromModule(test_codegen)
            result = unittest.TestResult()
            suite.run(result)
        finally:
            test_codegen.CC = saved
        self.assertGreater(result.testsRun, 50)
        self.assertEqual(result.skipped, [])
        broken = ["%s\n%s" % (test, trace) for test, trace in result.failures + result.errors]
        self.assertEqual(broken, [], "\n".join(broken))


if __name__ == "__main__":
    unittest.main()
