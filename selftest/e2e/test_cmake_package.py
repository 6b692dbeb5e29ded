"""The installed CMake package: a consumer project finds it, and CTest discovers and runs
every test of a harness executable as its own test."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import e2e_env
import e2e_main

BUILD = os.environ["GOLDEN_LIVE_BUILD_DIR"]
SOURCE = os.environ["GOLDEN_LIVE_SOURCE_DIR"]


def cache_value(name):
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            m = re.match(rf"{name}:[A-Z]+=(.*)$", line)
            if m:
                return m.group(1).strip()
    return ""


def run(args, **kwargs):
    kwargs.setdefault("env", e2e_env.environ())
    return subprocess.run(args, capture_output=True, text=True, timeout=600, **kwargs)


class CMakePackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="harness-consumer-")
        cls.prefix = os.path.join(cls.work, "prefix")
        cls.consumer_build = os.path.join(cls.work, "build")
        installed = run(["cmake", "--install", BUILD, "--prefix", cls.prefix])
        assert installed.returncode == 0, installed.stderr
        flags = ""
        sanitize = cache_value("GOLDEN_LIVE_SANITIZE")
        if sanitize:
            # The installed library carries the sanitizer runtime's references.
            flags = f"-fsanitize={sanitize}"
        configured = run([
            "cmake", "-S", os.path.join(SOURCE, "selftest", "consumer"), "-B", cls.consumer_build,
            "-G", "Ninja", f"-DCMAKE_PREFIX_PATH={cls.prefix}", f"-DCMAKE_CXX_FLAGS={flags}",
            f"-DCMAKE_EXE_LINKER_FLAGS={flags}",
        ])
        assert configured.returncode == 0, configured.stdout + configured.stderr
        built = run(["cmake", "--build", cls.consumer_build])
        assert built.returncode == 0, built.stdout + built.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_installs_headers_library_and_package(self):
        for rel in ["include/harness/harness.h", "include/harness/check.h",
                    "lib/cmake/harness/harness-config.cmake",
                    "lib/cmake/harness/HarnessDiscoverTests.cmake"]:
            self.assertTrue(os.path.exists(os.path.join(self.prefix, rel)), rel)

    def test_ctest_discovers_each_test(self):
        listed = run(["ctest", "-N"], cwd=self.consumer_build)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        names = re.findall(r"Test +#\d+: (\S+)", listed.stdout)
        self.assertEqual(names, ["consumer.arithmetic_adds", "consumer.fails_on_request",
                                 "consumer.strings_concatenate"])

    def test_ctest_runs_them_in_parallel_and_sees_failures(self):
        passing = run(["ctest", "-j", "3", "--output-on-failure"], cwd=self.consumer_build)
        self.assertEqual(passing.returncode, 0, passing.stdout)
        self.assertIn("100% tests passed, 0 tests failed out of 3", passing.stdout)

        env = dict(e2e_env.environ(), CONSUMER_FAIL="1")
        failing = run(["ctest", "-j", "3"], cwd=self.consumer_build, env=env)
        self.assertNotEqual(failing.returncode, 0)
        self.assertIn("67% tests passed, 1 tests failed out of 3", failing.stdout)
        self.assertIn("consumer.fails_on_request", failing.stdout)


if __name__ == "__main__":
    e2e_main.main()
