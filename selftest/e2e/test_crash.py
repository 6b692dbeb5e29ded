"""Crash traces: a test that kills the whole process with a fatal signal still leaves its name,
the signal and the output captured so far on standard output, and the process still dies by
that signal. Run through the ignored crash_ tests of synthetic_tests.

The sanitizers put their own handlers on these signals and report crashes their own way, so
these tests are skipped in a sanitizer build.
"""

import os
import re
import signal
import subprocess
import unittest

import e2e_env
import e2e_main

BUILD_DIR = os.environ.get("GOLDEN_LIVE_BUILD_DIR", "build")
SYNTHETIC = os.path.join(BUILD_DIR, "selftest", "synthetic", "synthetic_tests")


def sanitizers():
    """The build's GOLDEN_LIVE_SANITIZE value ("" without sanitizers)."""
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            match = re.match(r"GOLDEN_LIVE_SANITIZE:[A-Z]+=(.*)$", line)
            if match:
                return match.group(1).strip()
    return ""


def run(*args):
    done = subprocess.run([SYNTHETIC, *args], env=e2e_env.environ(), stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120, check=False)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def trace(name, description, output=None):
    """The crash trace; `output` None when nothing was captured (capture off)."""
    text = f"\ntest {name} crashed with signal {description}\n"
    if output is not None:
        text += f"---- {name} stdout ----\n{output}\n"
    return text


# name, signal, trace description, captured output
CRASHES = [
    ("crash_abort", signal.SIGABRT, "SIGABRT (Aborted)", "captured before the abort\n"),
    ("crash_null_write", signal.SIGSEGV, "SIGSEGV (Segmentation fault)",
     "captured before the fault\n"),
    ("crash_stack_overflow", signal.SIGSEGV, "SIGSEGV (Segmentation fault)",
     "captured before the overflow\n"),
    # A thread the test started crashes: the test's name, the output of both threads.
    ("crash_in_spawned_thread", signal.SIGFPE, "SIGFPE (Floating point exception)",
     "captured on the test's thread\ncaptured on its spawned thread\n"),
]


@unittest.skipIf(sanitizers(), "the sanitizers handle fatal signals themselves")
class CrashTrace(unittest.TestCase):
    maxDiff = None

    def test_the_trace_ends_the_output_and_the_process_dies_by_the_signal(self):
        for name, number, description, output in CRASHES:
            for threads in ["1", "2"]:
                with self.subTest(name=name, threads=threads):
                    status, stdout, stderr = run("--ignored", "--exact", name,
                                                 "--test-threads", threads)
                    self.assertEqual(status, -number, stderr)
                    started = f"test {name} ... " if threads == "1" else ""
                    self.assertEqual(stdout, "\nrunning 1 test\n" + started +
                                     trace(name, description, output))

    def test_without_capture_the_output_went_out_already_and_only_the_trace_follows(self):
        status, stdout, _ = run("--ignored", "--exact", "crash_abort", "--no-capture")
        self.assertEqual(status, -signal.SIGABRT)
        self.assertEqual(stdout, "\nrunning 1 test\ncaptured before the abort\n" +
                         trace("crash_abort", "SIGABRT (Aborted)"))

    def test_a_crash_among_running_tests_names_the_crashed_one(self):
        # --include-ignored runs the crash alongside a test that is still sleeping.
        status, stdout, _ = run("--include-ignored", "--exact", "crash_null_write", "slow_pass",
                                "--test-threads", "2")
        self.assertEqual(status, -signal.SIGSEGV)
        self.assertTrue(stdout.endswith(trace("crash_null_write", "SIGSEGV (Segmentation fault)",
                                              "captured before the fault\n")), stdout)
        self.assertNotIn("slow_pass crashed", stdout)

    def test_output_written_at_terminate_is_not_repeated_by_the_abort_that_follows(self):
        status, stdout, stderr = run("--ignored", "--exact", "terminate_with_output")
        self.assertEqual(status, -signal.SIGABRT)
        self.assertIn("terminate called", stderr)
        self.assertEqual(stdout, "\nrunning 1 test\ncaptured before the end\n" +
                         trace("terminate_with_output", "SIGABRT (Aborted)"))


if __name__ == "__main__":
    e2e_main.main()
