"""The checks sample (selftest/consumer_checks/) built against the installed harness package
with one compiler, named as the module's argument (g++ or clang++-19), and run: its tests
pass, and its ignored tests, which fail on purpose, print exactly the expected reports. The
reports hold enumeration and type names, which each compiler spells its own way in the
signatures they are read from.

A compiler that is not installed skips the module, which then exits 77 (skipped for ctest)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import e2e_env
import e2e_main
from checks_sample import expected_ignored_run, normalised

BUILD = os.environ["GOLDEN_LIVE_BUILD_DIR"]
SOURCE = os.environ["GOLDEN_LIVE_SOURCE_DIR"]
COMPILER = sys.argv.pop(1) if len(sys.argv) > 1 else "g++"


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=900,
                          env=e2e_env.environ(), **kwargs)


class ChecksSampleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which(COMPILER) is None:
            raise unittest.SkipTest(f"{COMPILER} is not installed")
        cls.work = tempfile.mkdtemp(prefix="harness-checks-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        prefix = os.path.join(cls.work, "prefix")
        installed = run(["cmake", "--install", BUILD, "--prefix", prefix])
        assert installed.returncode == 0, installed.stderr
        build = os.path.join(cls.work, "build")
        configured = run(["cmake", "-S", os.path.join(SOURCE, "selftest", "consumer_checks"),
                          "-B", build, "-G", "Ninja", f"-DCMAKE_CXX_COMPILER={COMPILER}",
                          f"-DCMAKE_PREFIX_PATH={prefix}",
                          "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Werror"])
        assert configured.returncode == 0, configured.stdout + configured.stderr
        built = run(["cmake", "--build", build])
        assert built.returncode == 0, built.stdout + built.stderr
        cls.sample = os.path.join(build, "checks_sample")

    def test_its_tests_pass(self):
        passed = run([self.sample, "--test-threads", "1"])
        self.assertEqual(passed.returncode, 0, passed.stdout + passed.stderr)
        self.assertIn("test result: ok. 4 passed; 0 failed; 9 ignored;", passed.stdout)

    def test_each_failing_check_reports_exactly(self):
        failed = run([self.sample, "--ignored", "--test-threads", "1"])
        self.assertEqual(failed.returncode, 101, failed.stderr)
        self.assertEqual(normalised(failed.stdout), expected_ignored_run())


if __name__ == "__main__":
    e2e_main.main()
