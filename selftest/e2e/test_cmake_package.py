"""The three ways a CMake project takes the harness in: find_package after `cmake --install`,
add_subdirectory of the harness folder, and FetchContent of this repository. Each sample
project under selftest/ links only harness::harness; CTest discovers and runs every test of
its harness executable as its own test.

Run with one class name as argument (as CTest does) to check one way. A class that cannot run
here skips all its tests, and the process then exits 77, which CTest reports as skipped."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import e2e_env
import e2e_main

BUILD = os.environ["GOLDEN_LIVE_BUILD_DIR"]
SOURCE = os.environ["GOLDEN_LIVE_SOURCE_DIR"]
CONSUMER_TESTS = ["consumer.arithmetic_adds", "consumer.fails_on_request",
                  "consumer.strings_concatenate"]


def cache_value(name):
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            m = re.match(rf"{name}:[A-Z]+=(.*)$", line)
            if m:
                return m.group(1).strip()
    return ""


def run(args, **kwargs):
    kwargs.setdefault("env", e2e_env.environ())
    return subprocess.run(args, capture_output=True, text=True, timeout=900, **kwargs)


class ConsumerProject:
    """Configures, builds and runs one sample project; subclasses say which and how."""

    project = ""

    @classmethod
    def skip_reason(cls):
        return None

    @classmethod
    def cmake_arguments(cls):
        return []

    @classmethod
    def setUpClass(cls):
        reason = cls.skip_reason()
        if reason:
            raise unittest.SkipTest(reason)
        cls.work = tempfile.mkdtemp(prefix="harness-consumer-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.consumer_build = os.path.join(cls.work, "build")
        configured = run([
            "cmake", "-S", os.path.join(SOURCE, "selftest", cls.project),
            "-B", cls.consumer_build, "-G", "Ninja",
            f"-DCMAKE_CXX_COMPILER={cache_value('CMAKE_CXX_COMPILER')}",
        ] + cls.cmake_arguments())
        assert configured.returncode == 0, configured.stdout + configured.stderr
        built = run(["cmake", "--build", cls.consumer_build])
        assert built.returncode == 0, built.stdout + built.stderr

    def test_ctest_discovers_each_test(self):
        listed = run(["ctest", "-N"], cwd=self.consumer_build)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(re.findall(r"Test +#\d+: (\S+)", listed.stdout), CONSUMER_TESTS)

    def test_ctest_runs_them_in_parallel_and_sees_failures(self):
        passing = run(["ctest", "-j", "3", "--output-on-failure"], cwd=self.consumer_build)
        self.assertEqual(passing.returncode, 0, passing.stdout)
        self.assertIn("100% tests passed, 0 tests failed out of 3", passing.stdout)

        env = dict(e2e_env.environ(), CONSUMER_FAIL="1")
        failing = run(["ctest", "-j", "3"], cwd=self.consumer_build, env=env)
        self.assertNotEqual(failing.returncode, 0)
        self.assertIn("67% tests passed, 1 tests failed out of 3", failing.stdout)
        self.assertIn("consumer.fails_on_request", failing.stdout)


class SubProject(ConsumerProject):
    def test_installs_nothing_of_the_harness(self):
        prefix = os.path.join(self.work, "prefix")
        installed = run(["cmake", "--install", self.consumer_build, "--prefix", prefix])
        self.assertEqual(installed.returncode, 0, installed.stderr)
        left = [os.path.join(d, f) for d, _, files in os.walk(prefix) for f in files]
        self.assertEqual(left, [])


class InstalledPackageTest(ConsumerProject, unittest.TestCase):
    project = "consumer"

    @classmethod
    def cmake_arguments(cls):
        cls.prefix = os.path.join(cls.work, "prefix")
        installed = run(["cmake", "--install", BUILD, "--prefix", cls.prefix])
        assert installed.returncode == 0, installed.stderr
        flags = ""
        sanitize = cache_value("GOLDEN_LIVE_SANITIZE")
        if sanitize:
            # The installed library carries the sanitizer runtime's references.
            flags = f"-fsanitize={sanitize}"
        return [f"-DCMAKE_PREFIX_PATH={cls.prefix}", f"-DCMAKE_CXX_FLAGS={flags}",
                f"-DCMAKE_EXE_LINKER_FLAGS={flags}"]

    def test_installs_headers_library_and_package(self):
        for rel in ["include/harness/harness.h", "include/harness/check.h",
                    "lib/cmake/harness/harness-config.cmake",
                    "lib/cmake/harness/harness-config-version.cmake",
                    "lib/cmake/harness/HarnessDiscoverTests.cmake",
                    "lib/cmake/harness/HarnessDiscoverTestsScript.cmake"]:
            self.assertTrue(os.path.exists(os.path.join(self.prefix, rel)), rel)

    def test_installs_exactly_the_public_headers(self):
        # The installed headers are the harness's promise to its users: a header added here
        # is a decision, and an internal one must never slip in.
        installed = sorted(os.listdir(os.path.join(self.prefix, "include", "harness")))
        self.assertEqual(installed, ["capture.h", "check.h", "debug_text.h", "harness.h",
                                     "registration.h", "result.h", "system.h", "text_diff.h",
                                     "utf8.h"])


class SubdirectoryTest(SubProject, unittest.TestCase):
    project = "consumer_subdirectory"


class FetchContentTest(SubProject, unittest.TestCase):
    """Clones this repository's committed HEAD (uncommitted changes are not in the clone)."""

    project = "consumer_fetchcontent"

    @classmethod
    def skip_reason(cls):
        if shutil.which("git") is None:
            return "git is not installed"
        cls.head = run(["git", "-C", SOURCE, "rev-parse", "HEAD"])
        if cls.head.returncode != 0:
            return f"{SOURCE} is not a git checkout"
        return None

    @classmethod
    def cmake_arguments(cls):
        return [f"-DHARNESS_GIT_REPOSITORY=file://{SOURCE}",
                f"-DHARNESS_GIT_TAG={cls.head.stdout.strip()}"]

    def test_builds_from_the_clone(self):
        fetched = os.path.join(self.consumer_build, "_deps", "harness-src")
        self.assertTrue(os.path.exists(os.path.join(fetched, ".git")), fetched)
        self.assertTrue(os.path.exists(os.path.join(fetched, "harness", "CMakeLists.txt")))


if __name__ == "__main__":
    e2e_main.main()
