"""Interrupting golden_live: SIGINT, SIGTERM or SIGHUP in the middle of a run ends every
running program under test with everything it started, removes every sandbox home, and ends
golden_live by that same signal, so that whoever started it sees the interruption.

The program under test here never ends on its own: it leaves a sleep in the background, sleeps
itself, and ignores the interrupting signals, so only golden_live's clean-up can end it. Every
process of a run carries a unique marker in its environment, by which survivors are found in
/proc. Each run gets a private TMPDIR, which must be empty afterwards.
"""

import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest
import uuid

import e2e_env
import e2e_main

BUILD_DIR = os.environ["GOLDEN_LIVE_BUILD_DIR"]
GOLDEN_LIVE = os.path.join(BUILD_DIR, "tests", "golden_live")

MARKER_VARIABLE = "INTERRUPT_E2E_MARKER"
SLEEPER = """#!/bin/sh
trap '' INT TERM HUP
echo "written by the program under test" > "$HOME/left-behind"
sleep 600 &
sleep 600
"""
# The script's shell and its two sleeps.
PROCESSES_PER_TEST = 3
INTERRUPTING = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

# Bounds that only catch a hang; nothing here is timed.
STARTUP_BOUND_SECONDS = 60
END_BOUND_SECONDS = 60


def marked_processes(marker, excluding=()):
    """The ids of the live processes whose environment holds the marker."""
    needle = f"{MARKER_VARIABLE}={marker}".encode()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) in excluding:
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if needle in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            continue  # gone meanwhile
    return found


def wait_until(condition, bound_seconds):
    deadline = time.monotonic() + bound_seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


class Interruption(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        # Built with the tests themselves: its absence is a broken build, not an environment
        # where the cases cannot run.
        if not os.path.exists(GOLDEN_LIVE):
            self.fail(f"{GOLDEN_LIVE} is not built")
        self.work = tempfile.mkdtemp(prefix="golden-live-interrupt-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.sleeper = os.path.join(self.work, "kiv")
        with open(self.sleeper, "w", encoding="utf-8") as f:
            f.write(SLEEPER)
        os.chmod(self.sleeper, stat.S_IRWXU)

    def start(self, threads, ignored=()):
        """Starts golden_live with the given signals ignored and the others at their defaults
        (whatever this test process was started with); returns (process, marker, tmpdir)."""
        marker = uuid.uuid4().hex
        tmp = tempfile.mkdtemp(dir=self.work)
        env = e2e_env.environ()
        env.update({"TMPDIR": tmp, "KIV_BINARY": self.sleeper, "NO_COLOR": "1",
                    MARKER_VARIABLE: marker})

        def set_dispositions():
            for number in INTERRUPTING:
                signal.signal(number, signal.SIG_IGN if number in ignored else signal.SIG_DFL)

        process = subprocess.Popen(
            [GOLDEN_LIVE, "--test-threads", str(threads)], env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=set_dispositions)
        self.addCleanup(self.kill_leftovers, process, marker)
        running = min(threads, 14) * PROCESSES_PER_TEST
        started = wait_until(
            lambda: len(marked_processes(marker, excluding=[process.pid])) >= running,
            STARTUP_BOUND_SECONDS)
        self.assertTrue(started, "the programs under test did not start")
        # Every sandbox of a running test is there before the signal comes.
        self.assertEqual(len(os.listdir(tmp)), min(threads, 14))
        return process, marker, tmp

    @staticmethod
    def kill_leftovers(process, marker):
        """Leaves nothing behind when a test fails half-way."""
        if process.poll() is None:
            process.kill()
        process.communicate()
        for pid in marked_processes(marker):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def assert_ended_cleanly(self, process, marker, tmp, number, threads):
        stdout, stderr = process.communicate(timeout=END_BOUND_SECONDS)
        self.assertEqual(process.returncode, -number, stderr)
        self.assertEqual(os.listdir(tmp), [])
        # SIGKILL is delivered asynchronously to the programs' background children.
        self.assertTrue(wait_until(lambda: not marked_processes(marker), END_BOUND_SECONDS),
                        "processes of the run survived")
        # The interrupted tests are reported neither as passed nor as failed. (A serial run
        # names its test when it starts it.)
        started = "test fork_invalid_src_id_rejected ... " if threads == 1 else ""
        self.assertEqual(stdout.decode(), "\nrunning 14 tests\n" + started)
        self.assertEqual(stderr, b"")

    def test_each_signal_ends_the_run_by_that_signal_leaving_nothing_behind(self):
        for number, threads in [(signal.SIGINT, 3), (signal.SIGTERM, 1), (signal.SIGHUP, 14)]:
            with self.subTest(signal=signal.Signals(number).name, threads=threads):
                process, marker, tmp = self.start(threads)
                process.send_signal(number)
                self.assert_ended_cleanly(process, marker, tmp, number, threads)

    def test_a_signal_ignored_at_start_stays_ignored(self):
        process, marker, tmp = self.start(2, ignored=[signal.SIGHUP])
        # One right after the other: had the hang-up not been ignored, it would be the one
        # whose clean-up is under way when the second comes, and the run would end by it.
        process.send_signal(signal.SIGHUP)
        process.send_signal(signal.SIGTERM)
        self.assert_ended_cleanly(process, marker, tmp, signal.SIGTERM, 2)


if __name__ == "__main__":
    e2e_main.main()
