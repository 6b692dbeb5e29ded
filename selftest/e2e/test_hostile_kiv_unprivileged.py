"""Sandbox removal by a golden_live that permission bits bind: directories without any
permissions, left by a hostile program under test, are still removed.

Root ignores permission bits, so as root the run drops to an unprivileged user through
setpriv, and skips (reported to ctest as skipped) where setpriv is missing. The other hostile
cases are in test_hostile_kiv.py, which this module shares its helpers with.
"""

import grp
import os
import pwd
import shutil
import tempfile
import unittest

import e2e_main
import test_hostile_kiv as hostile


class AsAnUnprivilegedUser(unittest.TestCase):
    """Directories without permissions, removed by a process that permission bits bind.

    Runs golden_live through setpriv as nobody, from copies of the executables in a directory
    that user can read, with a TMPDIR that user owns."""

    TEST = "fork_no_context_exits_1"  # reads no golden file, so it needs nothing of the tree

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="golden-live-hostile-user-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.addCleanup(hostile.make_writable, self.work)
        os.chmod(self.work, 0o755)
        self.prefix = ()
        if os.geteuid() == 0:
            setpriv = shutil.which("setpriv")
            if setpriv is None:
                self.skipTest("setpriv (util-linux) is not installed: cannot drop root's "
                              "permission bypass, so removal without permissions is unproven")
            user = pwd.getpwnam("nobody")
            try:
                gid = grp.getgrnam("nogroup").gr_gid
            except KeyError:
                gid = user.pw_gid
            self.uid, self.gid = user.pw_uid, gid
            self.prefix = (setpriv, f"--reuid={self.uid}", f"--regid={self.gid}",
                           "--clear-groups")
        else:
            self.uid, self.gid = os.geteuid(), os.getegid()

    def private_dir(self, name, mode):
        path = os.path.join(self.work, name)
        os.mkdir(path, mode)
        os.chmod(path, mode)
        os.chown(path, self.uid, self.gid)
        return path

    def test_directories_without_permissions_are_removed(self):
        bin_dir = os.path.join(self.work, "bin")
        os.mkdir(bin_dir)
        os.chmod(bin_dir, 0o755)
        copies = {}
        for name, source in (("golden_live", hostile.GOLDEN_LIVE), ("kiv", hostile.REAL_KIV),
                             ("hostile_kiv", hostile.HOSTILE_KIV)):
            copies[name] = os.path.join(bin_dir, name)
            shutil.copyfile(source, copies[name])
            os.chmod(copies[name], 0o755)
        tmpdir = self.private_dir("tmp", 0o700)
        record = os.path.join(self.private_dir("record", 0o700), "sandboxes")
        run = hostile.run_golden_live(
            ["--test-threads", "1", "--exact", self.TEST], tmpdir, record, "no-access",
            {"GOLDEN_LIVE": copies["golden_live"], "KIV_BINARY": copies["hostile_kiv"],
             "HOSTILE_KIV_REAL": copies["kiv"]},
            self.prefix)
        self.assertEqual(len(run.sandboxes), 1, run.stdout + run.stderr)
        self.assertEqual(run.stdout, hostile.one_test_passed(self.TEST), run.stderr)
        self.assertEqual(run.status, 0)
        self.assertEqual(os.listdir(tmpdir), [], "the sandbox without permissions survived")


if __name__ == "__main__":
    e2e_main.main()
