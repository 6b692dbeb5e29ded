"""End-to-end tests of test execution: scheduling, capture, outcomes, time limits, fail fast,
benchmarks and the log file, run through synthetic_tests (a registry made for it) and
golden_live itself."""

import os
import re
import signal
import subprocess
import tempfile
import unittest

import e2e_env
import e2e_main

BUILD_DIR = os.environ.get("GOLDEN_LIVE_BUILD_DIR", "build")
SOURCE_DIR = os.environ.get(
    "GOLDEN_LIVE_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(__file__))))
SYNTHETIC = os.path.join(BUILD_DIR, "selftest", "synthetic", "synthetic_tests")
GOLDEN_LIVE = os.path.join(BUILD_DIR, "tests", "golden_live")
EXPECTED_DIR = os.path.join(SOURCE_DIR, "selftest", "e2e", "expected", "execution")

# Variables of the harness that would change what a run does.
HARNESS_VARIABLES = [
    "RUST_TEST_THREADS", "RUST_TEST_NOCAPTURE", "RUSTC_BOOTSTRAP", "RUST_TEST_SHUFFLE",
    "RUST_TEST_SHUFFLE_SEED", "RUST_TEST_TIME_UNIT", "RUST_TEST_TIME_INTEGRATION",
    "RUST_TEST_TIME_DOCTEST", "NO_COLOR", "KIV_BINARY",
]

# Every test of synthetic_tests that is not ignored, with its result word in a serial run.
SYNTHETIC_RESULTS = {
    "bench_ignored": "ignored, measured by hand",
    "bench_sum_bytes": "ok",
    "crash_abort": "ignored, ends the process",
    "crash_in_spawned_thread": "ignored, ends the process",
    "crash_null_write": "ignored, ends the process",
    "crash_stack_overflow": "ignored, ends the process",
    "detached_thread_outlives_test": "ok",
    "fail_check_eq": "FAILED",
    "fail_foreign_value": "FAILED",
    "fail_returned_text": "FAILED",
    "fail_std_exception": "FAILED",
    "ignored_plain": "ignored",
    "ignored_with_message": "ignored, needs a network",
    "output_invalid_utf8": "FAILED",
    "output_megabytes": "ok",
    "pass_plain": "ok",
    "print_cout_and_cerr": "ok",
    "print_from_spawned_thread": "ok",
    "should_panic_expected_found - should panic": "ok",
    "should_panic_expected_missing - should panic": "FAILED",
    "should_panic_no_failure - should panic": "FAILED",
    "should_panic_non_string_value - should panic": "FAILED",
    "should_panic_plain - should panic": "ok",
    "slow_pass": "ok",
    "terminate_with_output": "ignored, ends the process",
}


def run(program, *args, env=None):
    """Runs the program; returns (exit status, stdout bytes, stderr bytes)."""
    full_env = {k: v for k, v in e2e_env.environ().items() if k not in HARNESS_VARIABLES}
    full_env.update(env or {})
    done = subprocess.run([program, *args], env=full_env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120, check=False)
    return done.returncode, done.stdout, done.stderr


def blank_times(text):
    text = re.sub(r"finished in \d+\.\d\ds", "finished in X.XXs", text)
    return re.sub(r"<\d+\.\d{3}s>", "<X.XXXs>", text)


BACKTRACE_NOTE = ("note: run with `RUST_BACKTRACE=1` environment variable to display a "
                  "backtrace\n")


def blank_thread_numbers(text):
    return re.sub(r"' \(\d+\) panicked at ", "' (N) panicked at ", text)


def without_backtrace_note(blocks):
    """The blocks without the note, which follows whichever failure report came first."""
    return {name: blank_thread_numbers(text.replace(BACKTRACE_NOTE, ""))
            for name, text in blocks.items()}


def result_lines(stdout):
    """{name (with mode): result text} from the pretty result lines."""
    results = {}
    for line in stdout.splitlines():
        match = re.fullmatch(r"test (.+?) \.\.\. (.+)", line)
        if match:
            results[match.group(1)] = match.group(2)
    return results


def output_blocks(section):
    """{test name: captured text} of one result section."""
    parts = re.split(r"^---- (\S+) stdout ----\n", section, flags=re.M)
    return dict(zip(parts[1::2], parts[2::2]))


def read_expected(name):
    with open(os.path.join(EXPECTED_DIR, name), encoding="utf-8") as f:
        return f.read()


class SyntheticSerialRun(unittest.TestCase):
    """One thread: everything but the times is fixed, so the whole report is compared."""

    @classmethod
    def setUpClass(cls):
        cls.status, stdout, cls.stderr = run(SYNTHETIC, "--test-threads", "1")
        cls.stdout = stdout.decode("utf-8")

    def test_report_matches_the_expected_file(self):
        self.assertEqual(blank_times(self.stdout), read_expected("synthetic_serial.txt"))

    def test_a_failed_test_makes_the_status_101(self):
        self.assertEqual(self.status, 101)

    def test_nothing_captured_reaches_the_console(self):
        self.assertEqual(self.stderr, b"")
        for text in ["to cout", "from spawned thread", "late line", "xxxxxxxx"]:
            self.assertNotIn(text, self.stdout)


class SyntheticParallelRun(unittest.TestCase):
    """Four threads: completion order varies, the results and captured outputs do not."""

    @classmethod
    def setUpClass(cls):
        cls.status, stdout, cls.stderr = run(SYNTHETIC, "--test-threads", "4")
        cls.stdout = stdout.decode("utf-8")

    def test_every_test_gets_its_serial_result(self):
        self.assertEqual(result_lines(self.stdout), SYNTHETIC_RESULTS)

    def test_failures_hold_the_same_captured_output_as_a_serial_run(self):
        expected = read_expected("synthetic_serial.txt")
        parallel_failures = self.stdout.split("\nfailures:\n")[1]
        serial_failures = expected.split("\nfailures:\n")[1]
        parallel_blocks = output_blocks(parallel_failures)
        self.assertEqual(without_backtrace_note(parallel_blocks),
                         without_backtrace_note(output_blocks(serial_failures)))
        self.assertEqual(sum(text.count(BACKTRACE_NOTE) for text in parallel_blocks.values()), 1)
        self.assertEqual(self.stdout.split("\nfailures:\n")[2], expected.split("\nfailures:\n")[2]
                         .replace("finished in X.XXs", re.search(
                             r"finished in \d+\.\d\ds", self.stdout).group(0)))

    def test_no_test_runs_long_enough_for_a_notice(self):
        self.assertNotIn("has been running for over", self.stdout)

    def test_status_and_console(self):
        self.assertEqual(self.status, 101)
        self.assertEqual(self.stderr, b"")


class CaptureOnAndOff(unittest.TestCase):
    def test_show_output_lists_what_passing_tests_printed(self):
        status, stdout, _ = run(SYNTHETIC, "--test-threads", "1", "--show-output", "print_")
        self.assertEqual(status, 0)
        self.assertEqual(
            blank_times(stdout.decode()),
            "\nrunning 2 tests\n"
            "test print_cout_and_cerr ... ok\n"
            "test print_from_spawned_thread ... ok\n"
            "\nsuccesses:\n\n"
            "---- print_cout_and_cerr stdout ----\n"
            "to cout 1\nto cerr\nvia print\nvia eprint\n\n"
            "---- print_from_spawned_thread stdout ----\n"
            "from spawned thread\n\n"
            "\nsuccesses:\n    print_cout_and_cerr\n    print_from_spawned_thread\n"
            "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 23 filtered out; "
            "finished in X.XXs\n\n")

    def test_megabytes_of_output_are_kept_whole(self):
        status, stdout, _ = run(SYNTHETIC, "--show-output", "--exact", "output_megabytes")
        self.assertEqual(status, 0)
        block = output_blocks(stdout.decode().split("\nsuccesses:\n")[1])["output_megabytes"]
        self.assertEqual(block, ("x" * 1023 + "\n") * 4096 + "\n")

    def test_no_capture_prints_as_it_happens(self):
        status, stdout, stderr = run(SYNTHETIC, "--no-capture", "--test-threads", "1",
                                     "print_cout_and_cerr", "fail_check_eq")
        self.assertEqual(status, 101)
        stdout = stdout.decode()
        self.assertIn("test fail_check_eq ... FAILED\n"
                      "test print_cout_and_cerr ... to cout 1\nvia print\nok\n", stdout)
        # The failure is shown only by name: nothing was captured.
        self.assertIn("\nfailures:\n\nfailures:\n    fail_check_eq\n", stdout)
        self.assertRegex(stderr.decode(),
                         r"^\nthread 'fail_check_eq' \(\d+\) panicked at "
                         r"selftest/synthetic/synthetic_tests\.cc:\d+:\d+:\n"
                         r"assertion `left == right` failed: sums differ\n  left: 2\n right: 3\n"
                         r"note: run with `RUST_BACKTRACE=1` environment variable to display a "
                         r"backtrace\nto cerr\nvia eprint\n$")

    def test_a_thread_outliving_its_test_prints_nowhere_else(self):
        status, stdout, stderr = run(SYNTHETIC, "--show-output", "--test-threads", "1",
                                     "detached_thread_outlives_test", "slow_pass")
        self.assertEqual(status, 0)
        self.assertNotIn(b"late line", stdout + stderr)
        self.assertNotIn(b"---- slow_pass stdout ----", stdout)

    def test_an_uncaught_failure_shows_the_captured_output_before_the_process_ends(self):
        status, stdout, stderr = run(SYNTHETIC, "--ignored", "--exact", "terminate_with_output")
        self.assertEqual(status, -signal.SIGABRT)
        # The crash trace of the abort that follows names the test (test_crash.py).
        self.assertIn(b"\ncaptured before the end\n", stdout)
        self.assertIn(b"terminate called", stderr)


class TimeLimits(unittest.TestCase):
    UNSTABLE = {"RUSTC_BOOTSTRAP": "1"}

    def test_ensure_time_fails_a_slow_pass(self):
        status, stdout, _ = run(SYNTHETIC, "-Z", "unstable-options", "--ensure-time", "--exact",
                                "slow_pass", env=self.UNSTABLE)
        self.assertEqual(status, 101)
        self.assertEqual(
            blank_times(stdout.decode()),
            "\nrunning 1 test\n"
            "test slow_pass ... FAILED (time limit exceeded) <X.XXXs>\n"
            "\nfailures (time limit exceeded):\n\nfailures (time limit exceeded):\n"
            "    slow_pass\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 24 filtered out; "
            "finished in X.XXs\n\n")

    def test_report_time_alone_lets_it_pass(self):
        status, stdout, _ = run(SYNTHETIC, "-Z", "unstable-options", "--report-time", "--exact",
                                "slow_pass", env=self.UNSTABLE)
        self.assertEqual(status, 0)
        self.assertRegex(stdout.decode(), r"\ntest slow_pass \.\.\. ok <1\.\d{3}s>\n")


class FailFast(unittest.TestCase):
    UNSTABLE = {"RUSTC_BOOTSTRAP": "1"}

    def test_serial_stops_after_the_first_failure(self):
        status, stdout, _ = run(SYNTHETIC, "-Z", "unstable-options", "--fail-fast",
                                "--test-threads", "1", "fail_check_eq", "pass_plain",
                                env=self.UNSTABLE)
        self.assertEqual(status, 101)
        self.assertEqual(result_lines(stdout.decode()), {"fail_check_eq": "FAILED"})
        self.assertIn(b"\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; "
                      b"23 filtered out; finished in", stdout)

    def test_benchmarks_do_not_run_after_the_stop(self):
        status, stdout, _ = run(SYNTHETIC, "-Z", "unstable-options", "--fail-fast", "--bench",
                                "--test", "--test-threads", "1", "fail_check_eq",
                                "bench_sum_bytes", env=self.UNSTABLE)
        self.assertEqual(status, 101)
        self.assertEqual(result_lines(stdout.decode()), {"fail_check_eq": "FAILED"})
        self.assertIn(b"\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; "
                      b"23 filtered out; finished in", stdout)

    def test_parallel_abandons_a_running_test_and_still_exits_cleanly(self):
        status, stdout, stderr = run(SYNTHETIC, "-Z", "unstable-options", "--fail-fast",
                                     "--test-threads", "2", "fail_check_eq", "slow_pass",
                                     env=self.UNSTABLE)
        self.assertEqual(status, 101)
        self.assertEqual(result_lines(stdout.decode()), {"fail_check_eq": "FAILED"})
        self.assertEqual(stderr, b"")


class Benchmarks(unittest.TestCase):
    def test_bench_runs_benchmarks_and_ignores_tests(self):
        status, stdout, _ = run(SYNTHETIC, "--bench", "bench_sum_bytes", "pass_plain")
        self.assertEqual(status, 0)
        text = stdout.decode()
        self.assertIn("test pass_plain ... ignored\n", text)
        self.assertRegex(text, r"\ntest bench_sum_bytes \.\.\. bench: +[\d,.]+ ns/iter "
                               r"\(\+/- [\d,.]+\) = \d+ MB/s\n")
        self.assertIn("test result: ok. 0 passed; 0 failed; 1 ignored; 1 measured; "
                      "23 filtered out;", text)

    def test_an_ignored_benchmark_is_reported_as_ignored_and_never_measured(self):
        pretty = ("\nrunning 1 test\n"
                  "test bench_ignored ... ignored, measured by hand\n"
                  "\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 24 filtered out; "
                  "finished in X.XXs\n\n")
        json_events = (
            '{ "type": "suite", "event": "started", "test_count": 1 }\n'
            '{ "type": "test", "event": "started", "name": "bench_ignored" }\n'
            '{ "type": "test", "name": "bench_ignored", "event": "ignored", '
            '"message": "measured by hand" }\n'
            '{ "type": "suite", "event": "ok", "passed": 0, "failed": 0, "ignored": 1, '
            '"measured": 0, "filtered_out": 24, "exec_time": T }\n')
        for threads in ["1", "2"]:
            for report_format, expected in [("pretty", pretty), ("json", json_events)]:
                with self.subTest(threads=threads, format=report_format):
                    status, stdout, stderr = run(
                        SYNTHETIC, "-Z", "unstable-options", "--bench", "--test-threads", threads,
                        "--format", report_format, "--exact", "bench_ignored",
                        env={"RUSTC_BOOTSTRAP": "1"})
                    self.assertEqual(status, 0, stderr)
                    text = re.sub(r'"exec_time": [0-9.]+', '"exec_time": T', stdout.decode())
                    self.assertEqual(blank_times(text), expected)

    def test_bench_with_test_runs_both(self):
        status, stdout, _ = run(SYNTHETIC, "--bench", "--test", "bench_sum_bytes", "pass_plain")
        self.assertEqual(status, 0)
        self.assertIn(b"test pass_plain ... ok\n", stdout)
        self.assertIn(b"1 passed; 0 failed; 0 ignored; 1 measured;", stdout)


class ThreadLimit(unittest.TestCase):
    def test_tests_run_on_the_main_thread_when_no_thread_can_be_started(self):
        # A process limit of one for an unprivileged user leaves no room for a worker thread.
        # The leak checker of sanitizer builds needs a thread of its own at exit, so it is off.
        asan_options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        status, stdout, stderr = run(
            "prlimit", "--nproc=1:1", "setpriv", "--reuid=65534", "--regid=65534",
            "--clear-groups", SYNTHETIC, "--test-threads", "2", "pass_plain", "fail_check_eq",
            env={"ASAN_OPTIONS": asan_options})
        text = stdout.decode()
        self.assertEqual(status, 101, stderr)
        self.assertEqual(result_lines(text), {"pass_plain": "ok", "fail_check_eq": "FAILED"})
        self.assertIn("\nthread 'main' (1) panicked at selftest/synthetic/synthetic_tests.cc:", text)


class LogFileAndEnvironment(unittest.TestCase):
    def test_log_file_has_one_line_per_finished_test(self):
        with tempfile.TemporaryDirectory() as directory:
            log = os.path.join(directory, "run.log")
            with open(log, "w", encoding="utf-8") as f:
                f.write("old content that must be replaced\n")
            status, _, _ = run(SYNTHETIC, "--logfile", log, "--test-threads", "1",
                               "fail_check_eq", "ignored_with_message", "pass_plain",
                               "should_panic_no_failure")
            with open(log, encoding="utf-8") as f:
                content = f.read()
        self.assertEqual(status, 101)
        self.assertRegex(
            content,
            r"^failed fail_check_eq\n"
            r"ignored: needs a network ignored_with_message\n"
            r"ok pass_plain\n"
            r"failed: test did not panic as expected at "
            r"selftest/synthetic/synthetic_tests\.cc:\d+:\d+ should_panic_no_failure\n$")

    def test_a_log_file_that_cannot_be_created_ends_the_run(self):
        status, _, stderr = run(SYNTHETIC, "--logfile", "/nonexistent-dir/run.log", "pass_plain")
        self.assertEqual(status, 101)
        self.assertEqual(stderr, b"error: io error when listing tests: Os { code: 2, kind: "
                                 b"NotFound, message: \"No such file or directory\" }\n")

    def test_bad_thread_counts_in_the_environment_are_fatal(self):
        for value in ["0", "many", "-1"]:
            with self.subTest(value=value):
                status, stdout, stderr = run(SYNTHETIC, "pass_plain",
                                             env={"RUST_TEST_THREADS": value})
                self.assertEqual(status, 101)
                self.assertEqual(stdout, b"")
                self.assertEqual(stderr, f"RUST_TEST_THREADS is `{value}`, should be a "
                                         f"positive integer.\n".encode())

    def test_thread_count_from_the_environment_makes_a_serial_run(self):
        status, stdout, _ = run(SYNTHETIC, "pass_plain", "should_panic_plain",
                                env={"RUST_TEST_THREADS": "1"})
        self.assertEqual(status, 0)
        self.assertIn(b"test pass_plain ... ok\ntest should_panic_plain - should panic ... ok\n",
                      stdout)


LIVE_TESTS = [
    "fork_invalid_src_id_rejected", "fork_no_context_exits_1", "golden_clear_psyche_none",
    "golden_list_empty", "golden_list_psyches_empty", "golden_psyche_download_exists",
    "golden_psyche_download_none", "golden_pulse_wait_too_short", "golden_unknown_cmd",
    "pick_spec_all_online_agents_emits_all_live", "pick_spec_one_offline_agent_emits_auto",
    "pick_spec_resolve_invalid_id_returns_error",
    "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
    "pick_spec_zero_agents_emits_prompt_new",
]


class GoldenLiveRuns(unittest.TestCase):
    """The live suite itself under the run loop, against the stand-in kiv."""

    UNSTABLE = {"RUSTC_BOOTSTRAP": "1"}

    def test_a_passing_run(self):
        status, stdout, stderr = run(GOLDEN_LIVE)
        text = stdout.decode()
        self.assertEqual(status, 0, text)
        self.assertEqual(stderr, b"")
        self.assertTrue(text.startswith("\nrunning 14 tests\n"))
        self.assertEqual(result_lines(text), {name: "ok" for name in LIVE_TESTS})
        self.assertRegex(text, r"\n\ntest result: ok\. 14 passed; 0 failed; 0 ignored; "
                               r"0 measured; 0 filtered out; finished in \d+\.\d\ds\n\n$")

    def test_fail_fast_stops_at_the_first_failure(self):
        status, stdout, _ = run(GOLDEN_LIVE, "-Z", "unstable-options", "--fail-fast",
                                "--test-threads", "1",
                                env={**self.UNSTABLE, "KIV_BINARY": "/bin/false"})
        text = stdout.decode()
        self.assertEqual(status, 101)
        self.assertEqual(result_lines(text), {LIVE_TESTS[0]: "FAILED"})
        self.assertIn("\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; "
                      "0 filtered out;", text)

    def test_ensure_time_with_zero_limits_fails_every_test_on_time(self):
        status, stdout, _ = run(GOLDEN_LIVE, "-Z", "unstable-options", "--ensure-time",
                                env={**self.UNSTABLE, "RUST_TEST_TIME_INTEGRATION": "0,0"})
        text = stdout.decode()
        self.assertEqual(status, 101)
        self.assertEqual({name: re.sub(r" <\d+\.\d{3}s>$", "", result)
                          for name, result in result_lines(text).items()},
                         {name: "FAILED (time limit exceeded)" for name in LIVE_TESTS})
        names = "".join(f"    {name}\n" for name in LIVE_TESTS)
        self.assertIn("\nfailures (time limit exceeded):\n" + names, text)
        self.assertNotIn("\nfailures:\n", text)
        self.assertIn("0 passed; 14 failed; 0 ignored;", text)

    def test_bench_ignores_every_test(self):
        status, stdout, _ = run(GOLDEN_LIVE, "--bench")
        text = stdout.decode()
        self.assertEqual(status, 0)
        self.assertEqual(result_lines(text), {name: "ignored" for name in LIVE_TESTS})
        self.assertIn("0 passed; 0 failed; 14 ignored; 0 measured; 0 filtered out;", text)

    def test_show_output_lists_every_success(self):
        status, stdout, _ = run(GOLDEN_LIVE, "--show-output", "pick_spec")
        text = stdout.decode()
        self.assertEqual(status, 0)
        names = "".join(f"    {name}\n" for name in LIVE_TESTS if name.startswith("pick_spec"))
        self.assertIn("\nsuccesses:\n\nsuccesses:\n" + names, text)

    def test_log_file(self):
        with tempfile.TemporaryDirectory() as directory:
            log = os.path.join(directory, "live.log")
            status, _, _ = run(GOLDEN_LIVE, "--logfile", log, "--test-threads", "1")
            with open(log, encoding="utf-8") as f:
                content = f.read()
        self.assertEqual(status, 0)
        self.assertEqual(content, "".join(f"ok {name}\n" for name in LIVE_TESTS))


if __name__ == "__main__":
    e2e_main.main()
