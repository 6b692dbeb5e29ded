"""Mistakes a user of the checks and of test registration may make stop the build with one
error, whose text says what is wrong, rather than a page of template instantiations. Each
case compiles a few lines against the harness headers with the compiler named as the
module's argument (g++ or clang++-19).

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

SOURCE = os.environ["GOLDEN_LIVE_SOURCE_DIR"]
COMPILER = sys.argv.pop(1) if len(sys.argv) > 1 else "g++"

PRELUDE = """#include <harness/check.h>
#include <harness/registration.h>
#include <stdexcept>
struct NoOperators {};
"""

# (what the user wrote, the text of the one error)
MISTAKES = [
    ("void f() { harness::check_eq(NoOperators{}, NoOperators{}); }",
     "check_eq: the two values cannot be compared with =="),
    ("void f() { harness::check_lt(NoOperators{}, NoOperators{}); }",
     "check_lt: the two values cannot be compared with <"),
    ('void f() { harness::check_near(1.0, "1", 0.1); }',
     "check_near: left, right and tolerance must be numbers"),
    ("void f() { harness::check_throws<std::exception>([](int) {}); }",
     "check_throws takes a callable of no arguments"),
    ("void f() { harness::check_nothrow(3); }",
     "check_nothrow takes a callable of no arguments"),
    ('const harness::Registration r = harness::test("t", [](int) {});',
     "after its name a test takes its body (a function of no arguments returning void or "
     "harness::TestResult)"),
    ('const harness::Registration r = harness::test("t", [] {}, [] {});',
     "a test takes exactly one body"),
]

ERROR_LINE = re.compile(r"^.*\berror\b.*$", re.MULTILINE)


@unittest.skipIf(shutil.which(COMPILER) is None, f"{COMPILER} is not installed")
class OneClearError(unittest.TestCase):
    def test_each_mistake_gives_one_error_saying_what_is_wrong(self):
        with tempfile.TemporaryDirectory(prefix="harness-mistake-") as work:
            for index, (code, message) in enumerate(MISTAKES):
                with self.subTest(code=code):
                    path = os.path.join(work, f"mistake{index}.cc")
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(PRELUDE + code + "\n")
                    compiled = subprocess.run(
                        [COMPILER, "-std=c++20", "-fsyntax-only",
                         "-I", os.path.join(SOURCE, "harness", "include"), path],
                        capture_output=True, text=True, env=e2e_env.environ(), timeout=300)
                    self.assertNotEqual(compiled.returncode, 0, "the mistake compiled")
                    errors = [line for line in ERROR_LINE.findall(compiled.stderr)
                              if "errors generated" not in line
                              and "error generated" not in line]
                    self.assertEqual(len(errors), 1, compiled.stderr)
                    self.assertIn(message, errors[0])


if __name__ == "__main__":
    e2e_main.main()
