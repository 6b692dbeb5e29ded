"""The built golden_live executable: listing, filters, the command line's exit statuses and
messages, the log file of a listing and its I/O-error path."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import e2e_env
import e2e_main
import live_suite

BUILD = os.environ["GOLDEN_LIVE_BUILD_DIR"]
SOURCE = os.environ["GOLDEN_LIVE_SOURCE_DIR"]
EXE = os.path.join(BUILD, "tests", "golden_live")

SUITE = live_suite.NAMES
FORK_AND_PICK = [n for n in SUITE if not n.startswith("golden_")]

HARNESS_VARIABLES = [
    "RUSTC_BOOTSTRAP",
    "RUST_TEST_THREADS",
    "RUST_TEST_NOCAPTURE",
    "RUST_TEST_SHUFFLE",
    "RUST_TEST_SHUFFLE_SEED",
    "RUST_TEST_TIME_UNIT",
    "RUST_TEST_TIME_INTEGRATION",
    "RUST_TEST_TIME_DOCTEST",
]
NIGHTLY = {"RUSTC_BOOTSTRAP": "1"}


def run(args, env=None, stdout=subprocess.PIPE):
    environment = {k: v for k, v in e2e_env.environ().items() if k not in HARNESS_VARIABLES}
    environment.update(env or {})
    return subprocess.run(
        [EXE, *args],
        stdout=stdout,
        stderr=subprocess.PIPE,
        env=environment,
        timeout=300,
        check=False,
    )


def pretty_listing(names):
    body = "".join(f"{n}: test\n" for n in names)
    count = "1 test" if len(names) == 1 else f"{len(names)} tests"
    return (body + "\n" if names else "") + f"{count}, 0 benchmarks\n"


def terse_listing(names):
    return "".join(f"{n}: test\n" for n in names)


class ListingTest(unittest.TestCase):
    def assert_listing(self, args, expected, env=None):
        result = run(["--list", *args], env)
        self.assertEqual(result.stderr.decode(), "", args)
        self.assertEqual(result.stdout.decode(), expected, args)
        self.assertEqual(result.returncode, 0, args)

    def test_pretty_lists_every_test_in_registry_order(self):
        self.assert_listing([], pretty_listing(SUITE))

    def test_terse_lists_names_only(self):
        self.assert_listing(["-q"], terse_listing(SUITE))
        self.assert_listing(["--format", "terse"], terse_listing(SUITE))

    def test_junit_lists_in_the_pretty_style(self):
        self.assert_listing(
            ["-Zunstable-options", "--format=junit"], pretty_listing(SUITE), NIGHTLY
        )

    def test_filters_exact_and_skips(self):
        cases = [
            (["golden_list"], ["golden_list_empty", "golden_list_psyches_empty"]),
            (["--exact", "golden_list"], []),
            (["--exact", "golden_list_empty"], ["golden_list_empty"]),
            (["fork", "pick"], FORK_AND_PICK),
            (["--skip", "golden"], FORK_AND_PICK),
            (["--skip", "golden", "--exact"], SUITE),
            (["--skip=golden", "--skip", "fork"], FORK_AND_PICK[2:]),
            (["GOLDEN"], []),
            (["--ignored"], []),
            (["--include-ignored", "unknown"], ["golden_unknown_cmd"]),
            (["-"], []),
        ]
        for args, names in cases:
            with self.subTest(args=args):
                self.assert_listing(args, pretty_listing(names))

    def test_run_only_options_do_not_change_a_listing(self):
        self.assert_listing(
            [
                "-Zunstable-options",
                "--shuffle-seed=7",
                "--test-threads=3",
                "--color=always",
                "--report-time",
                "--fail-fast",
                "--no-capture",
            ],
            pretty_listing(SUITE),
            NIGHTLY,
        )

    def test_json_listing_is_one_object_per_line(self):
        result = run(["--list", "-Zunstable-options", "--format", "json"], NIGHTLY)
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.decode().splitlines()
        for name in SUITE:
            self.assertTrue(any(f'"{name}"' in line for line in lines), name)
        for line in lines:
            self.assertTrue(line.startswith("{") and line.endswith("}"), line)


class LogFileTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="golden-live-listing-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_listing_log_replaces_the_file_and_names_each_listed_test(self):
        log = os.path.join(self.dir, "list.log")
        with open(log, "w", encoding="utf-8") as old:
            old.write("old content that must disappear\n" * 10)
        result = run(["--list", "fork", "--logfile", log])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(
            result.stdout.decode(),
            "warning: `--logfile` is deprecated" + pretty_listing(FORK_AND_PICK[:2]),
        )
        with open(log, encoding="utf-8") as written:
            self.assertEqual(
                written.read(),
                "test fork_invalid_src_id_rejected\ntest fork_no_context_exits_1\n",
            )

    def test_empty_listing_still_creates_the_log(self):
        log = os.path.join(self.dir, "empty.log")
        result = run(["--list", "--exact", "nothing", f"--logfile={log}"])
        self.assertEqual(result.returncode, 0)
        with open(log, encoding="utf-8") as written:
            self.assertEqual(written.read(), "")

    def test_log_in_a_missing_directory_is_an_io_error(self):
        log = os.path.join(self.dir, "missing", "list.log")
        result = run(["--list", "--logfile", log])
        self.assertEqual(result.returncode, 101)
        self.assertEqual(result.stdout.decode(), "warning: `--logfile` is deprecated")
        self.assertEqual(
            result.stderr.decode(),
            "error: io error when listing tests: "
            'Os { code: 2, kind: NotFound, message: "No such file or directory" }\n',
        )

    def test_listing_to_a_full_device_is_an_io_error(self):
        with open("/dev/full", "wb") as full:
            result = run(["--list"], stdout=full)
        self.assertEqual(result.returncode, 101)
        self.assertRegex(
            result.stderr.decode(),
            r"^error: io error when listing tests: Os \{ code: 28, kind: \w+, "
            r'message: "No space left on device" \}\n$',
        )


class CommandLineTest(unittest.TestCase):
    def test_help_prints_usage_and_exits_0(self):
        with open(
            os.path.join(SOURCE, "selftest", "unit", "expected", "help.txt"), encoding="utf-8"
        ) as f:
            expected = f.read().replace("PROGRAM", EXE, 1)
        for flag in ["--help", "-h", "--list", "--h"]:
            args = [flag] if flag != "--list" else ["--list", "-h", "--bench"]
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr.decode(), "")
                self.assertEqual(result.stdout.decode(), expected)

    def test_bad_command_lines_exit_101_with_the_message(self):
        cases = [
            (["--bogus"], {}, "Unrecognized option: 'bogus'"),
            (["--help", "--bogus"], {}, "Unrecognized option: 'bogus'"),
            (["--list=yes"], {}, "Option 'list' does not take an argument"),
            (["--test-threads"], {}, "Argument to option 'test-threads' missing"),
            (["--exact", "--exact"], {}, "Option 'exact' given more than once"),
            (["-q", "-q"], {}, "Option 'quiet' given more than once"),
            (["--test-threads", "0"], {}, "argument for --test-threads must not be 0"),
            (
                ["--test-threads=abc"],
                {},
                "argument for --test-threads must be a number > 0 "
                "(error: invalid digit found in string)",
            ),
            (
                ["-Z", "unstable-options"],
                {},
                "the option `Z` is only accepted on the nightly compiler",
            ),
            (
                ["--fail-fast"],
                NIGHTLY,
                'The "fail-fast" flag is only accepted on the nightly compiler '
                "with -Z unstable-options",
            ),
            (["-Zstable"], NIGHTLY, "Unrecognized option to `Z`"),
            (
                ["--color=Always"],
                {},
                "argument for --color must be auto, always, or never (was Always)",
            ),
            (
                ["--include-ignored", "--ignored"],
                {},
                "the options --include-ignored and --ignored are mutually exclusive",
            ),
        ]
        for args, env, message in cases:
            with self.subTest(args=args):
                result = run(["--list", *args] if "--list=yes" not in args else args, env)
                self.assertEqual(result.stdout.decode(), "")
                self.assertEqual(result.stderr.decode(), f"error: {message}\n")
                self.assertEqual(result.returncode, 101)

    def test_bad_variables_are_fatal(self):
        cases = [
            (
                ["-Zunstable-options"],
                {"RUST_TEST_SHUFFLE_SEED": "abc"},
                "RUST_TEST_SHUFFLE_SEED is `abc`, should be a number.",
            ),
            (
                ["-Zunstable-options", "--report-time"],
                {"RUST_TEST_TIME_UNIT": "100,50"},
                "Test execution warn time should be less or equal to the critical time",
            ),
            (
                ["-Zunstable-options", "--ensure-time"],
                {"RUST_TEST_TIME_DOCTEST": "500"},
                "Duration variable RUST_TEST_TIME_DOCTEST expected to have 2 numbers "
                "separated by comma, but got 500",
            ),
        ]
        for args, env, message in cases:
            with self.subTest(args=args, env=env):
                result = run(["--list", *args], {**NIGHTLY, **env})
                self.assertEqual(result.stdout.decode(), "")
                self.assertEqual(result.stderr.decode(), f"{message}\n")
                self.assertEqual(result.returncode, 101)

    def test_variables_behind_the_gate_are_ignored_without_it(self):
        result = run(
            ["--list", "--exact", "golden_unknown_cmd"],
            {"RUST_TEST_SHUFFLE_SEED": "abc", "RUST_TEST_TIME_UNIT": "1"},
        )
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(), pretty_listing(["golden_unknown_cmd"]))


SUMMARY = re.compile(
    r"\ntest result: ok\. 0 passed; 0 failed; 0 ignored; 0 measured; 14 filtered out; "
    r"finished in \d+\.\d\ds\n\n$"
)


class FilteredRunTest(unittest.TestCase):
    def test_double_dash_makes_list_a_filter_that_matches_nothing(self):
        result = run(["--test-threads=1", "--", "--list"])
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.decode()
        self.assertTrue(out.startswith("\nrunning 0 tests\n"), out)
        self.assertRegex(out, SUMMARY)

    def test_shuffled_run_announces_its_seed(self):
        result = run(
            ["-Zunstable-options", "--shuffle-seed", "+42", "no_such_test"], NIGHTLY
        )
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.decode()
        self.assertTrue(out.startswith("\nrunning 0 tests (shuffle seed: 42)\n"), out)
        self.assertRegex(out, SUMMARY)

    def test_shuffle_variable_takes_a_seed_from_the_clock(self):
        result = run(["-Zunstable-options", "no_such_test"], {**NIGHTLY, "RUST_TEST_SHUFFLE": "1"})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout.decode(), r"^\nrunning 0 tests \(shuffle seed: \d+\)\n")


if __name__ == "__main__":
    e2e_main.main()
