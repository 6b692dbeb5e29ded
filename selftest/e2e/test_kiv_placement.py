"""kiv/place_kiv.cmake, which every build runs to put its stand-in kiv at the default program
path: another build directory may have put its own there (a sanitizer build's, another
compiler's), and golden_live must then run the kiv of the build just made."""

import os
import shutil
import subprocess
import tempfile
import unittest

import e2e_main

SOURCE_DIR = os.environ["GOLDEN_LIVE_SOURCE_DIR"]
SCRIPT = os.path.join(SOURCE_DIR, "kiv", "place_kiv.cmake")


class PlaceKiv(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="place-kiv-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.built = os.path.join(self.work, "build", "kiv")
        os.makedirs(os.path.dirname(self.built))
        with open(self.built, "wb") as f:
            f.write(b"\x7fELF this build's kiv\n")
        self.target = os.path.join(self.work, "target", "debug")
        self.placed = os.path.join(self.target, "kiv")
        self.staged = os.path.join(self.target, ".kiv-tag.tmp")

    def place(self):
        done = subprocess.run(
            ["cmake", f"-DSOURCE={self.built}", f"-DDESTINATION={self.placed}",
             f"-DSTAGED={self.staged}", "-P", SCRIPT],
            capture_output=True, text=True, timeout=60, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def contents(self):
        with open(self.placed, "rb") as f:
            return f.read()

    def test_creates_the_default_path_when_nothing_is_there(self):
        self.assertIn("Placed kiv at", self.place())
        self.assertEqual(self.contents(), b"\x7fELF this build's kiv\n")
        self.assertEqual(os.listdir(self.target), ["kiv"])

    def test_replaces_another_builds_kiv(self):
        os.makedirs(self.target)
        with open(self.placed, "wb") as f:
            f.write(b"\x7fELF a sanitizer build's kiv, much longer than this build's\n")
        self.place()
        self.assertEqual(self.contents(), b"\x7fELF this build's kiv\n")
        self.assertEqual(os.listdir(self.target), ["kiv"])

    def test_leaves_the_same_kiv_untouched(self):
        self.place()
        before = os.stat(self.placed)
        self.assertNotIn("Placed", self.place())
        after = os.stat(self.placed)
        # The same file, not a copy renamed over it: a running test keeps what it runs.
        self.assertEqual((before.st_ino, before.st_mtime_ns), (after.st_ino, after.st_mtime_ns))


if __name__ == "__main__":
    e2e_main.main()
