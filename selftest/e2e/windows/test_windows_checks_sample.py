"""The checks sample (selftest/consumer_checks/) built by MinGW-w64 and run under wine: its
tests pass, and its ignored tests, which fail on purpose, print the same reports as the POSIX
builds of g++ and clang++ (selftest/e2e/expected/checks_sample/).

When wine is missing the module is skipped and exits with status 77, which ctest reports as a
skipped test."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import e2e_env  # noqa: E402
import e2e_main  # noqa: E402
from checks_sample import expected_ignored_run, normalised  # noqa: E402

SOURCE_DIR = os.environ["GOLDEN_LIVE_SOURCE_DIR"]
SAMPLE = os.environ["GOLDEN_LIVE_CHECKS_SAMPLE"]
WINE_RUN = os.path.join(SOURCE_DIR, "scripts", "wine-run.sh")


def run_sample(*args):
    return subprocess.run([WINE_RUN, SAMPLE, *args], capture_output=True, env=e2e_env.environ(),
                          stdin=subprocess.DEVNULL, timeout=120)


@unittest.skipIf(shutil.which("wine") is None, "wine is not installed")
class ChecksSampleUnderWine(unittest.TestCase):
    def test_its_tests_pass(self):
        passed = run_sample("--test-threads", "1")
        self.assertEqual(passed.returncode, 0, passed.stdout + passed.stderr)
        self.assertIn(b"test result: ok. 4 passed; 0 failed; 9 ignored;", passed.stdout)

    def test_each_failing_check_reports_as_on_posix(self):
        failed = run_sample("--ignored", "--test-threads", "1")
        self.assertEqual(failed.returncode, 101, failed.stderr)
        self.assertEqual(normalised(failed.stdout.decode("utf-8")), expected_ignored_run())


if __name__ == "__main__":
    e2e_main.main()
