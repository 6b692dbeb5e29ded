"""Tests registered as a user writes them, run as a user runs them.

registration_example registers its tests out of order, from two source files, with every mark
(ignored with and without a reason, should-panic with and without an expected text, a kind)
and with bodies that return nothing or a result; registration_duplicates gives two tests one
name. The expected outputs in expected/registration hold the names in byte order, what each
mark does, and the registrations' places.

A place is the point that the compiler records for the test's name: with GCC the opening
parenthesis of the `harness::test(` call, with Clang the name's opening quotation mark. The
expected outputs hold GCC's places; with another compiler only the comparisons without
places run.
"""

import os
import re
import subprocess
import unittest

import e2e_env

BUILD_DIR = os.environ.get("GOLDEN_LIVE_BUILD_DIR", "build")
SOURCE_DIR = os.environ.get(
    "GOLDEN_LIVE_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(__file__))))
EXAMPLE = os.path.join(BUILD_DIR, "selftest", "registration_example")
DUPLICATES = os.path.join(BUILD_DIR, "selftest", "registration_duplicates")
EXPECTED_DIR = os.path.join(SOURCE_DIR, "selftest", "e2e", "expected", "registration")

# In byte order of name, as every listing and serial run shows them.
NAMES_IN_ORDER = [
    "a_first_by_name_registered_last",
    "bench_join",
    "checks_compare_counts_without_casts",
    "checks_compare_integers_by_value",
    "checks_show_what_they_compared",
    "ignored_plain",
    "ignored_with_a_reason",
    "kind_unit",
    "registered_in_another_file",
    "returns_a_failure_text",
    "should_panic_but_passes",
    "should_panic_on_any_failure",
    "should_panic_with_expected_text",
]


PLACES_ARE_GCCS = os.environ.get("GOLDEN_LIVE_CXX_COMPILER_ID", "GNU") == "GNU"
needs_gcc_places = unittest.skipUnless(
    PLACES_ARE_GCCS, "the expected places are the ones GCC records")


def run(program, *args, env=None):
    """Runs the program; returns (exit status, stdout text, stderr text)."""
    full_env = e2e_env.environ()
    full_env.update(env or {})
    done = subprocess.run([program, *args], env=full_env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120, check=False)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def run_unstable(program, *args):
    return run(program, "-Z", "unstable-options", *args, env={"RUSTC_BOOTSTRAP": "1"})


def read_expected(name):
    with open(os.path.join(EXPECTED_DIR, name), encoding="utf-8") as f:
        return f.read()


class Listing(unittest.TestCase):
    def test_lists_every_registration_in_byte_order_of_name(self):
        status, stdout, stderr = run(EXAMPLE, "--list")
        self.assertEqual((status, stderr), (0, ""))
        self.assertEqual(stdout, read_expected("listing.txt"))

    @needs_gcc_places
    def test_json_listing_shows_marks_and_places(self):
        status, stdout, stderr = run_unstable(EXAMPLE, "--list", "--format", "json")
        self.assertEqual((status, stderr), (0, ""))
        self.assertEqual(stdout, read_expected("listing.json"))


class SerialRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.status, stdout, cls.stderr = run(EXAMPLE, "--test-threads", "1")
        cls.stdout = re.sub(r"finished in \d+\.\d\ds", "finished in X.XXs", stdout)

    def test_runs_in_byte_order_of_name(self):
        started = re.findall(r"^test (\S+)(?: - should panic)? \.\.\. ", self.stdout, flags=re.M)
        self.assertEqual(started, NAMES_IN_ORDER)

    @needs_gcc_places
    def test_report_shows_marks_checks_and_places(self):
        self.assertEqual(self.stdout, read_expected("serial_run.txt"))

    def test_failures_make_the_status_101(self):
        self.assertEqual((self.status, self.stderr), (101, ""))


class Kinds(unittest.TestCase):
    def test_the_kind_mark_names_the_junit_class(self):
        status, stdout, stderr = run_unstable(
            EXAMPLE, "--test-threads", "1", "--format", "junit", "--exact", "kind_unit",
            "a_first_by_name_registered_last", "ignored_with_a_reason")
        self.assertEqual((status, stderr), (0, ""))
        self.assertEqual(
            re.sub(r'time="[^"]*"', 'time="T"', stdout),
            '<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" '
            'package="test" id="0" errors="0" failures="0" tests="3" skipped="1" >'
            '<testcase classname="integration" name="a_first_by_name_registered_last" '
            'time="T"/><testcase classname="crate" name="kind_unit" time="T"/>'
            '<system-out/><system-err/></testsuite></testsuites>\n')


class DuplicateNames(unittest.TestCase):
    @needs_gcc_places
    def test_are_refused_with_their_places_before_anything_runs(self):
        for args in [[], ["--list"], ["--exact", "lists_psyches"]]:
            with self.subTest(args=args):
                status, stdout, stderr = run(DUPLICATES, *args)
                self.assertEqual((status, stdout), (101, ""))
                self.assertEqual(stderr, read_expected("duplicates.txt"))

    def test_even_help_is_refused(self):
        status, stdout, stderr = run(DUPLICATES, "--help")
        self.assertEqual((status, stdout), (101, ""))
        self.assertEqual(len(stderr.splitlines()), 1)
        self.assertTrue(stderr.startswith("error: duplicate test name 'lists_agents', registered at "
                                          "selftest/registration_example/duplicate_names.cc:"),
                        stderr)


if __name__ == "__main__":
    unittest.main()
