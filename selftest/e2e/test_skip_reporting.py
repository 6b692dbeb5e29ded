"""Skips reach ctest as skipped, never as passed.

The exit status of an end-to-end module (e2e_main.py) for each mix of outcomes, the agreement
of its skip status with the one selftest/CMakeLists.txt declares, and ctest's own summary of
a run of the two tests skipped on purpose (test_skipped_on_purpose.py and the GoogleTest case
SkippedOnPurpose.ReachesCtestAsSkipped), read through the registrations of this build.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

import e2e_main

BUILD_DIR = os.environ["GOLDEN_LIVE_BUILD_DIR"]
E2E_DIR = os.path.dirname(os.path.abspath(__file__))
CTEST = os.environ.get("GOLDEN_LIVE_CTEST", "ctest")
SKIP = e2e_main.SKIP_RETURN_CODE

# The cases of a throw-away module, by outcome.
CASE_SOURCES = {
    "pass": "    def test_pass(self):\n        pass\n",
    "skip": "    @unittest.skip('not here')\n    def test_skip(self):\n        pass\n",
    "skip in setUp": "    def test_skip_in_set_up(self):\n        self.skipTest('not here')\n",
    "fail": "    def test_fail(self):\n        self.fail('no')\n",
    "error": "    def test_error(self):\n        raise RuntimeError('no')\n",
}


def module_source(outcomes):
    cases = "".join(CASE_SOURCES[o] for o in outcomes) or "    pass\n"
    return ("import unittest\n\nimport e2e_main\n\n\nclass Cases(unittest.TestCase):\n" + cases
            + "\n\nif __name__ == '__main__':\n    e2e_main.main()\n")


class ModuleExitStatus(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="golden-live-skips-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def run_module(self, source):
        path = os.path.join(self.work, "test_cases.py")
        with open(path, "w", encoding="utf-8") as f:
            f.write(source)
        env = dict(os.environ, PYTHONPATH=E2E_DIR)
        return subprocess.run([sys.executable, "-B", path], env=env, capture_output=True,
                              text=True, timeout=60)

    def test_each_mix_of_outcomes_gives_its_status(self):
        cases = [
            (["pass"], 0),
            (["pass", "pass"], 0),
            (["skip"], SKIP),
            (["skip in setUp"], SKIP),
            # Skipped as a whole although one case ran: a pass must mean all of it was checked.
            (["pass", "skip"], SKIP),
            (["skip", "fail"], 1),
            (["pass", "error"], 1),
            (["skip", "error"], 1),
            ([], 1),  # nothing ran, nothing proven
        ]
        for outcomes, status in cases:
            with self.subTest(outcomes=outcomes):
                run = self.run_module(module_source(outcomes))
                self.assertEqual(run.returncode, status, run.stderr)

    def test_a_skipped_module_says_so_on_standard_error(self):
        run = self.run_module(module_source(["pass", "skip"]))
        self.assertEqual(run.returncode, SKIP, run.stderr)
        self.assertTrue(run.stderr.endswith(
            "\nOK (skipped=1)\nskipped 1 of 2 cases; exiting with 77 so that ctest counts the "
            "module as skipped\n"), run.stderr)

    def test_a_whole_class_skipped_by_its_decorator_is_skipped(self):
        source = textwrap.dedent("""\
            import unittest

            import e2e_main


            @unittest.skipIf(True, "not here")
            class Cases(unittest.TestCase):
                def test_one(self):
                    pass

                def test_two(self):
                    pass


            if __name__ == "__main__":
                e2e_main.main()
            """)
        self.assertEqual(self.run_module(source).returncode, SKIP)

    def test_the_build_declares_the_same_status(self):
        self.assertEqual(os.environ.get("GOLDEN_LIVE_E2E_SKIP_RETURN_CODE"), str(SKIP))


class CtestSummary(unittest.TestCase):
    """ctest itself, run on this build's registrations of the two tests skipped on purpose. It
    runs in a directory of its own (its CTestTestfile.cmake only points at the build's), so
    that its logs do not mix with those of the ctest running this test."""

    NAMES = ["SkippedOnPurpose.ReachesCtestAsSkipped", "e2e.skipped_on_purpose"]

    def test_both_tests_skipped_on_purpose_are_listed_as_not_run(self):
        work = tempfile.mkdtemp(prefix="golden-live-ctest-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        with open(os.path.join(work, "CTestTestfile.cmake"), "w", encoding="utf-8") as f:
            f.write('subdirs("%s")\n' % os.path.join(BUILD_DIR, "selftest").replace("\\", "/"))
        selection = "^(" + "|".join(re.escape(name) for name in self.NAMES) + ")$"
        env = {k: v for k, v in os.environ.items() if not k.startswith("CTEST_")}
        run = subprocess.run([CTEST, "-R", selection], cwd=work, env=env, capture_output=True,
                             text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        # Test numbers depend on the build's registrations; everything else is fixed.
        output = re.sub(r"(?m)^\t *\d+ - ", "\tN - ", run.stdout)
        output = re.sub(r"#\d+:", "#N:", output)
        output = re.sub(r"\d+\.\d\d sec", "T sec", output)
        output = re.sub(r"(?m)^( *Start +)\d+: ", r"\1N: ", output)
        for name in self.NAMES:
            self.assertRegex(output, r"Test +#N: %s \.+\*\*\*Skipped +T sec\n" % re.escape(name))
        self.assertIn("100% tests passed, 0 tests failed out of 2\n", output)
        self.assertTrue(output.endswith(
            "The following tests did not run:\n"
            "\tN - SkippedOnPurpose.ReachesCtestAsSkipped (Skipped)\n"
            "\tN - e2e.skipped_on_purpose (Skipped)\n"), output)


if __name__ == "__main__":
    e2e_main.main()
