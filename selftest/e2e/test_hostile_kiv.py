"""Sandbox removal against hostile programs under test.

A program under test may leave anything in its sandbox home: symbolic links out of it,
directories without permissions, a tree deeper than any path can name, names with line ends
and bytes that are not UTF-8. Whatever it leaves, golden_live must remove the whole sandbox
when the test ends, and must never touch what a link points at outside it. Each run uses a
private TMPDIR, which must be empty again afterwards; the directory outside the sandbox, with
its sentinel files, must be exactly as it was.

The stand-in faulty_kiv/hostile_kiv does the damage and then runs the real kiv, so the test
itself passes and only the clean-up is under test. Root ignores permission bits, so the case
of directories without permissions is also run as an unprivileged user, in
test_hostile_kiv_unprivileged.py: that case needs setpriv to drop root's rights and skips
without it, and a module of its own keeps that skip from hiding the cases here.
"""

import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

import e2e_env
import e2e_main

BUILD_DIR = os.environ["GOLDEN_LIVE_BUILD_DIR"]
SOURCE_DIR = os.environ["GOLDEN_LIVE_SOURCE_DIR"]
GOLDEN_LIVE = os.path.join(BUILD_DIR, "tests", "golden_live")
REAL_KIV = os.path.join(SOURCE_DIR, "target", "debug", "kiv")
HOSTILE_KIV = os.path.join(SOURCE_DIR, "selftest", "e2e", "faulty_kiv", "hostile_kiv")

ONE_TEST = "golden_list_empty"
FINISHED = re.compile(r"finished in \d+\.\d\ds")


def one_test_passed(name):
    return (f"\nrunning 1 test\ntest {name} ... ok\n\ntest result: ok. 1 passed; 0 failed; "
            "0 ignored; 0 measured; 13 filtered out; finished in X.XXs\n\n")


def snapshot(top):
    """Every entry under `top` (itself included, links not followed): its type and permission
    bits, modification time, link target or file contents."""
    entries = {}
    for directory, subdirectories, files in os.walk(top):
        for path in [directory] + [os.path.join(directory, n) for n in subdirectories + files]:
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                content = os.readlink(path)
            elif stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    content = f.read()
            else:
                content = None
            entries[os.path.relpath(path, top)] = (info.st_mode, info.st_mtime_ns, content)
    return entries


def make_outside(parent):
    """A directory that the sandbox links to, with sentinel files, not writable by its owner
    (a clean-up that made it writable through a link would show in its mode)."""
    outside = os.path.join(parent, "outside")
    os.mkdir(outside)
    os.mkdir(os.path.join(outside, "inner"))
    for path in ("sentinel", os.path.join("inner", "inner-sentinel")):
        with open(os.path.join(outside, path), "w") as f:
            f.write("must survive\n")
        os.chmod(os.path.join(outside, path), 0o444)
    os.chmod(os.path.join(outside, "inner"), 0o555)
    os.chmod(outside, 0o555)
    return outside


def make_writable(top):
    """Gives the owner every permission under `top`, so that the test's own clean-up can run
    as any user."""
    for directory, subdirectories, files in os.walk(top):
        os.chmod(directory, 0o700)
        for name in subdirectories:
            path = os.path.join(directory, name)
            if not os.path.islink(path):
                os.chmod(path, 0o700)


class Run:
    def __init__(self, completed, record):
        self.status = completed.returncode
        self.stdout = FINISHED.sub("finished in X.XXs", completed.stdout.decode("utf-8", "replace"))
        self.stderr = completed.stderr.decode("utf-8", "replace")
        self.sandboxes = record


def run_golden_live(args, tmpdir, record, deeds, extra_env, command_prefix=()):
    env = e2e_env.environ()
    env.update({
        "TMPDIR": tmpdir,
        "NO_COLOR": "1",
        "KIV_BINARY": extra_env.get("KIV_BINARY", HOSTILE_KIV),
        "HOSTILE_KIV_REAL": extra_env.get("HOSTILE_KIV_REAL", REAL_KIV),
        "HOSTILE_KIV_DEEDS": deeds,
        "HOSTILE_KIV_RECORD": record,
    })
    env.update(extra_env)
    golden_live = extra_env.get("GOLDEN_LIVE", GOLDEN_LIVE)
    completed = subprocess.run([*command_prefix, golden_live, *args], env=env,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    try:
        with open(record, encoding="utf-8") as f:
            sandboxes = f.read().splitlines()
    except FileNotFoundError:
        sandboxes = []
    return Run(completed, sandboxes)


CASES = [
    ("symbolic links out of the sandbox", "escape"),
    ("directories without permissions", "no-access"),
    ("3000 nested directories", "deep"),
    ("names with line ends and bytes that are not UTF-8", "names"),
    ("all of it at once", "escape,no-access,deep,names"),
]


class AsTheInvokingUser(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        for path in (GOLDEN_LIVE, REAL_KIV):
            if not os.access(path, os.X_OK):
                self.fail(f"{path} is not built")
        self.work = tempfile.mkdtemp(prefix="golden-live-hostile-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.addCleanup(make_writable, self.work)
        self.outside = make_outside(self.work)
        self.before = snapshot(self.outside)

    def check_run(self, args, deeds, expected_runs):
        tmpdir = tempfile.mkdtemp(dir=self.work)
        record = os.path.join(self.work, "record-" + os.path.basename(tmpdir))
        run = run_golden_live(args, tmpdir, record, deeds, {"HOSTILE_KIV_OUTSIDE": self.outside})
        self.assertEqual(len(run.sandboxes), expected_runs, run.stdout + run.stderr)
        for sandbox in run.sandboxes:
            self.assertEqual(os.path.dirname(sandbox), tmpdir)
            self.assertFalse(os.path.lexists(sandbox), f"{sandbox} survived")
        self.assertEqual(os.listdir(tmpdir), [], "something was left in TMPDIR")
        self.assertEqual(snapshot(self.outside), self.before, "the directory outside changed")
        return run

    def test_each_hostile_sandbox_is_removed_and_nothing_outside_is_touched(self):
        for label, deeds in CASES:
            with self.subTest(label):
                run = self.check_run(["--test-threads", "1", "--exact", ONE_TEST], deeds, 1)
                self.assertEqual(run.stdout, one_test_passed(ONE_TEST), run.stderr)
                self.assertEqual(run.status, 0)

    def test_every_test_cleans_up_after_it_in_parallel(self):
        # Without the deep tree: removing 3000 directories can take seconds on a busy disk.
        run = self.check_run(["--test-threads", "4"], "escape,no-access,names", 14)
        self.assertIn("test result: ok. 14 passed; 0 failed;", run.stdout, run.stderr)
        self.assertEqual(run.status, 0)


if __name__ == "__main__":
    e2e_main.main()
