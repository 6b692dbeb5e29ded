"""Re-recording golden files with GOLDEN_LIVE_UPDATE=1, end to end.

The runs use golden_live_scratch, golden_live built against a scratch project root in the
build tree: each case lays a fresh copy of tests/golden/live there and changes it by hand, so
the project's own golden files are never written by a test. Every run gets a private TMPDIR.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import e2e_env
import e2e_main
import live_suite

BUILD_DIR = os.environ["GOLDEN_LIVE_BUILD_DIR"]
SOURCE_DIR = os.environ["GOLDEN_LIVE_SOURCE_DIR"]
SCRATCH_ROOT = os.environ.get("GOLDEN_LIVE_SCRATCH_ROOT",
                              os.path.join(BUILD_DIR, "tests", "scratch_project"))
GOLDEN_LIVE_SCRATCH = os.path.join(BUILD_DIR, "tests", "golden_live_scratch")
REAL_KIV = os.path.join(SOURCE_DIR, "target", "debug", "kiv")
FAULTY_KIV = os.path.join(SOURCE_DIR, "selftest", "e2e", "faulty_kiv", "faulty_kiv")
PROJECT_GOLDEN = os.path.join(SOURCE_DIR, "tests", "golden", "live")
SCRATCH_GOLDEN = os.path.join(SCRATCH_ROOT, "tests", "golden", "live")

NAMES = live_suite.NAMES
FINISHED = re.compile(r"finished in \d+\.\d\ds")
PANIC_LINE = re.compile(r"thread '([^']*)' \(\d+\) panicked at tests/golden_live\.cc:\d+:\d+:")
BACKTRACE_NOTE = "note: run with `RUST_BACKTRACE=1` environment variable to display a backtrace\n"
STAGING = re.compile(r"\.tmp[A-Za-z0-9]{6}")
HINT = "No online live agents. Pass --all to include offline."


def read(path):
    with open(path, "rb") as f:
        return f.read()


def golden_files(directory=SCRATCH_GOLDEN):
    """{file name: bytes} of the golden files in `directory`, staging directories left out."""
    return {name: read(os.path.join(directory, name)) for name in sorted(os.listdir(directory))
            if not STAGING.fullmatch(name)}


def identities(directory=SCRATCH_GOLDEN):
    """{entry name: (inode, modification time)}: a file rewritten even with the same bytes
    shows as changed."""
    return {name: (info.st_ino, info.st_mtime_ns)
            for name in os.listdir(directory)
            for info in [os.lstat(os.path.join(directory, name))]}


def lay_out(changes):
    """A fresh copy of the project's golden files at the scratch root, with `changes`
    ({file name: bytes}) written over it; returns the copy's original bytes."""
    shutil.rmtree(SCRATCH_ROOT, ignore_errors=True)
    shutil.copytree(PROJECT_GOLDEN, SCRATCH_GOLDEN)
    for name, content in changes.items():
        with open(os.path.join(SCRATCH_GOLDEN, name), "wb") as f:
            f.write(content)
    return golden_files(PROJECT_GOLDEN)


def environment(tmp, changes):
    env = e2e_env.environ()
    env.update(TMPDIR=tmp, NO_COLOR="1", KIV_BINARY=REAL_KIV)
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def run_scratch(args, env_changes):
    tmp = tempfile.mkdtemp(prefix="golden-live-update-")
    try:
        completed = subprocess.run([GOLDEN_LIVE_SCRATCH, *args], env=environment(tmp, env_changes),
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
        leftovers = os.listdir(tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    stdout = completed.stdout.decode("utf-8", "replace")
    stdout = PANIC_LINE.sub(r"thread '\1' (ID) panicked at tests/golden_live.cc:L:C:", stdout)
    stdout = FINISHED.sub("finished in X.XXs", stdout)
    return completed.returncode, stdout, completed.stderr.decode("utf-8", "replace"), leftovers


def report(outputs, failures=None):
    """The pretty report of a one-thread run of all fourteen tests with --show-output:
    `outputs` maps a passing test to its output lines, `failures` a failing one to its
    message."""
    failures = failures or {}
    out = "\nrunning 14 tests\n"
    for name in NAMES:
        out += f"test {name} ... {'FAILED' if name in failures else 'ok'}\n"
    passed = [name for name in NAMES if name not in failures]
    out += "\nsuccesses:\n"
    if any(name in outputs for name in passed):
        out += "\n"
    for name in passed:
        if name in outputs:
            out += f"---- {name} stdout ----\n" + "".join(f"{line}\n" for line in outputs[name])
            out += "\n"
    out += "\nsuccesses:\n" + "".join(f"    {name}\n" for name in passed)
    if failures:
        out += "\nfailures:\n\n"
        for index, name in enumerate(n for n in NAMES if n in failures):
            out += f"---- {name} stdout ----\n"
            out += f"\nthread '{name}' (ID) panicked at tests/golden_live.cc:L:C:\n"
            out += failures[name] + "\n" + (BACKTRACE_NOTE if index == 0 else "") + "\n"
        out += "\nfailures:\n" + "".join(f"    {name}\n" for name in NAMES if name in failures)
    verdict = "FAILED" if failures else "ok"
    out += (f"\ntest result: {verdict}. {14 - len(failures)} passed; {len(failures)} failed; "
            "0 ignored; 0 measured; 0 filtered out; finished in X.XXs\n\n")
    return out


UPDATE = {"GOLDEN_LIVE_UPDATE": "1"}
ARGS = ["--test-threads", "1", "--show-output"]
# By hand: list_empty's output and exit code, and pulse_wait_too_short's exit code.
HAND_CHANGES = {
    "list_empty.stdout": b"AGENT\tSTATE\n",
    "list_empty.exitcode": b"3\n",
    "pulse_wait_too_short.exitcode": b" 7 \n",
}
REWRITTEN = {
    "golden_list_empty": [
        "rewrote tests/golden/live/list_empty.exitcode: exit code 3 \u2192 0",
        "rewrote tests/golden/live/list_empty.stdout: standard output 12 bytes \u2192 16 bytes",
    ],
    "golden_pulse_wait_too_short": [
        "rewrote tests/golden/live/pulse_wait_too_short.exitcode: exit code 7 \u2192 1",
    ],
}


class GoldenUpdate(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        for path in (GOLDEN_LIVE_SCRATCH, REAL_KIV):
            if not os.access(path, os.X_OK):
                self.fail(f"{path} is not built")
        self.addCleanup(shutil.rmtree, SCRATCH_ROOT, ignore_errors=True)

    def assert_run(self, run, expected_report, status):
        code, stdout, stderr, leftovers = run
        self.assertEqual(leftovers, [], "sandbox homes were left behind")
        self.assertEqual(stdout, expected_report, stderr)
        self.assertEqual(code, status, stderr)

    def test_hand_changed_files_are_restored_by_one_run_and_a_second_changes_nothing(self):
        original = lay_out(HAND_CHANGES)
        self.assert_run(run_scratch(ARGS, UPDATE), report(REWRITTEN), 0)
        self.assertEqual(golden_files(), original)
        self.assertEqual(sorted(os.listdir(SCRATCH_GOLDEN)), sorted(original))

        before = identities()
        self.assert_run(run_scratch(ARGS, UPDATE), report({}), 0)
        self.assertEqual(identities(), before, "a run with nothing to re-record wrote files")
        self.assertEqual(golden_files(), original)

    def test_a_plain_run_shows_each_rewrite_on_standard_error_and_sums_up_at_its_end(self):
        original = lay_out(HAND_CHANGES)
        code, stdout, stderr, leftovers = run_scratch(["--test-threads", "1"], UPDATE)
        self.assertEqual((code, leftovers), (0, []), stdout + stderr)
        self.assertNotIn("rewrote", stdout)
        lines = [line for name in NAMES for line in REWRITTEN.get(name, [])]
        self.assertEqual(stderr, "".join(f"{line}\n" for line in lines) +
                         "golden_live rewrote 3 golden files; review the change with "
                         "`git diff tests/golden/live`\n")
        self.assertEqual(golden_files(), original)

    def test_a_json_report_stays_one_event_per_line(self):
        lay_out(HAND_CHANGES)
        code, stdout, stderr, _ = run_scratch(
            ["-Z", "unstable-options", "--format", "json", "--test-threads", "2"],
            {**UPDATE, "RUSTC_BOOTSTRAP": "1"})
        self.assertEqual(code, 0, stdout + stderr)
        events = [json.loads(line) for line in stdout.splitlines()]
        self.assertEqual(events[-1]["event"], "ok")
        self.assertEqual(sorted(stderr.splitlines()[:-1]),
                         sorted(line for lines in REWRITTEN.values() for line in lines))
        self.assertTrue(stderr.endswith("review the change with `git diff tests/golden/live`\n"))

    def test_a_test_failing_another_check_keeps_its_golden_files(self):
        pulse_code = int(read(os.path.join(PROJECT_GOLDEN, "pulse_wait_too_short.exitcode")))
        cases = [
            # Output and exit code to re-record, but the hint is missing from standard error.
            ("list", {"FAULTY_KIV_ACTION": "rewrite", "FAULTY_KIV_STDOUT": "new\n",
                      "FAULTY_KIV_STDERR": "no hint\n"},
             {"golden_list_empty": "list_empty stderr should contain the D-10 hint, got: "
                                   "no hint\n"}),
            # The exit code alone to re-record, and the marker missing.
            ("pulse_wait", {"FAULTY_KIV_ACTION": "replace", "FAULTY_KIV_EXIT": str(pulse_code),
                            "FAULTY_KIV_STDERR": "Minimum pulse period is 30 seconds\n"},
             {"golden_pulse_wait_too_short": "pulse_wait_too_short stderr should contain "
                                             "minimum period message, got: Minimum pulse "
                                             "period is 30 seconds\n"}),
        ]
        for case, fault, failures in cases:
            with self.subTest(case):
                original = lay_out(HAND_CHANGES)
                before = identities()
                env = {**UPDATE, "KIV_BINARY": FAULTY_KIV, "FAULTY_KIV_REAL": REAL_KIV,
                       "FAULTY_KIV_CASE": case, **fault}
                outputs = {name: lines for name, lines in REWRITTEN.items()
                           if name not in failures}
                self.assert_run(run_scratch(ARGS, env), report(outputs, failures), 101)
                after = golden_files()
                failing_files = [n for n in HAND_CHANGES
                                 if "golden_" + n.rsplit(".", 1)[0] in failures]
                self.assertTrue(failing_files)
                for name in HAND_CHANGES:
                    expected = HAND_CHANGES[name] if name in failing_files else original[name]
                    self.assertEqual(after[name], expected, name)
                for name in failing_files:
                    self.assertEqual(identities()[name], before[name], name)

    def test_a_value_other_than_1_rewrites_nothing(self):
        list_code = int(read(os.path.join(PROJECT_GOLDEN, "list_empty.exitcode")))
        pulse_code = int(read(os.path.join(PROJECT_GOLDEN, "pulse_wait_too_short.exitcode")))
        failures = {
            "golden_list_empty": f"assertion `left == right` failed: exit code mismatch for "
                                 f"list_empty\n  left: {list_code}\n right: 3",
            "golden_pulse_wait_too_short": f"assertion `left == right` failed: exit code "
                                           f"mismatch for pulse_wait_too_short\n  left: "
                                           f"{pulse_code}\n right: 7",
        }
        for value in [None, "", "0", "2", "01", " 1", "1 ", "1\n", "true", "yes"]:
            with self.subTest(value=value):
                lay_out(HAND_CHANGES)
                before = identities()
                contents = golden_files()
                code, stdout, stderr, leftovers = run_scratch(ARGS, {"GOLDEN_LIVE_UPDATE": value})
                # The failure views are checked whole in test_golden_live.py.
                self.assertEqual(sorted(live_suite.views_of(stdout)), sorted(failures))
                run = (code, live_suite.without_views(stdout), stderr, leftovers)
                self.assert_run(run, report({}, failures), 101)
                self.assertEqual(identities(), before)
                self.assertEqual(golden_files(), contents)


class InterruptedUpdate(unittest.TestCase):
    """A run cut short by SIGINT or SIGKILL while it re-records leaves every golden file
    either as it was or as the run wrote it, never a part of it. The new output of
    list_empty is large, so that writing it takes a while; the interruptions land at several
    moments, one of them as soon as a staging directory appears beside the golden files.
    What is checked holds for any moment, so the test does not depend on timing."""

    BIG = 64 * 1024 * 1024
    WRAPPER = ('#!/bin/sh\n'
               'if [ "$*" = "live list" ]; then\n'
               '  head -c "$BIG_KIV_BYTES" /dev/zero\n'
               f'  echo "{HINT}" >&2\n'
               '  exit 0\n'
               'fi\n'
               'exec "$BIG_KIV_REAL" "$@"\n')

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="golden-live-update-interrupted-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.addCleanup(shutil.rmtree, SCRATCH_ROOT, ignore_errors=True)
        self.kiv = os.path.join(self.work, "kiv")
        with open(self.kiv, "w", encoding="utf-8") as f:
            f.write(self.WRAPPER)
        os.chmod(self.kiv, 0o755)

    def interrupted_run(self, sig, moment):
        original = lay_out(HAND_CHANGES)
        tmp = os.path.join(self.work, "tmp")
        os.mkdir(tmp)
        env = environment(tmp, {**UPDATE, "KIV_BINARY": self.kiv, "BIG_KIV_REAL": REAL_KIV,
                                "BIG_KIV_BYTES": str(self.BIG)})
        child = subprocess.Popen([GOLDEN_LIVE_SCRATCH, "--test-threads", "2", "golden"], env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            moment(child)
            child.send_signal(sig)
            status = child.wait(timeout=120)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        new = {**original, "list_empty.stdout": b"\0" * self.BIG}
        return original, new, status, tmp

    def check_files(self, original, new):
        files = golden_files()
        self.assertEqual(sorted(files), sorted(original))
        for name, content in files.items():
            self.assertIn(content, (HAND_CHANGES.get(name, original[name]), new[name]), name)

    def moments(self):
        def at_once(_):
            pass

        def after(seconds):
            return lambda _: time.sleep(seconds)

        def when(condition):
            def wait(child):
                deadline = time.monotonic() + 60
                while child.poll() is None and time.monotonic() < deadline and not condition():
                    pass
            return wait

        def staged_sizes():
            sizes = []
            for name in filter(STAGING.fullmatch, os.listdir(SCRATCH_GOLDEN)):
                try:
                    for staged in os.scandir(os.path.join(SCRATCH_GOLDEN, name)):
                        sizes.append(staged.stat().st_size)
                except FileNotFoundError:
                    pass  # renamed into place and removed meanwhile
            return sizes

        return [
            ("at once", at_once),
            ("when a staging directory appears",
             when(lambda: any(map(STAGING.fullmatch, os.listdir(SCRATCH_GOLDEN))))),
            ("while a staged file is being written", when(lambda: any(staged_sizes()))),
        ] + [(f"after {s} s", after(s)) for s in (0.05, 0.1, 0.15, 0.2, 0.4)]

    def test_sigint_leaves_old_or_new_files_and_nothing_else(self):
        for label, moment in self.moments():
            with self.subTest(label):
                original, new, status, tmp = self.interrupted_run(signal.SIGINT, moment)
                # Ended by the signal, unless it had finished first.
                self.assertIn(status, (-signal.SIGINT, 0))
                self.check_files(original, new)
                self.assertEqual(sorted(os.listdir(SCRATCH_GOLDEN)), sorted(original))
                self.assertEqual(os.listdir(tmp), [], "sandbox homes were left behind")
                shutil.rmtree(tmp)

    def test_sigkill_leaves_old_or_new_files(self):
        for label, moment in self.moments():
            with self.subTest(label):
                original, new, status, tmp = self.interrupted_run(signal.SIGKILL, moment)
                self.assertIn(status, (-signal.SIGKILL, 0))
                self.check_files(original, new)
                # A killed run cannot tidy up: what it leaves is a staging directory at most.
                for name in os.listdir(SCRATCH_GOLDEN):
                    self.assertTrue(name in original or STAGING.fullmatch(name), name)
                shutil.rmtree(tmp)


if __name__ == "__main__":
    e2e_main.main()
