"""The replay of fuzz seed corpora (fuzz/seed_replay.cc), with a target that aborts on the
input "abort": every file of the corpus is handed over once, in name order, and an input that
makes the target abort ends the replay by that signal, its name the last one shown.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import unittest

import e2e_main

BUILD_DIR = os.environ["GOLDEN_LIVE_BUILD_DIR"]
REPLAY = os.path.join(BUILD_DIR, "selftest", "abort_on_request_seeds")


class SeedReplay(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="golden-live-seeds-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def corpus(self, name, files):
        directory = os.path.join(self.work, name)
        os.mkdir(directory)
        for file_name, content in files.items():
            with open(os.path.join(directory, file_name), "wb") as f:
                f.write(content)
        return directory

    def replay(self, *directories):
        return subprocess.run([REPLAY, *directories], capture_output=True, text=True, timeout=60)

    def test_every_input_is_replayed_in_name_order(self):
        first = self.corpus("first", {"b": b"", "a": b"x" * 5000, "c": b"\0\xff"})
        os.mkdir(os.path.join(first, "subdirectory"))  # not an input
        second = self.corpus("second", {"only": b"abortive"})
        run = self.replay(first, second)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assertEqual(run.stdout,
                         f"replaying a\nreplaying b\nreplaying c\n3 inputs of {first} replayed\n"
                         f"replaying only\n1 input of {second} replayed\n")

    def test_an_input_that_aborts_the_target_ends_the_replay_by_that_signal(self):
        corpus = self.corpus("corpus", {"1-fine": b"fine", "2-abort": b"abort", "3-never": b""})
        run = self.replay(corpus)
        self.assertEqual(run.returncode, -signal.SIGABRT, run.stderr)
        self.assertEqual(run.stdout, "replaying 1-fine\nreplaying 2-abort\n")

    def test_a_corpus_that_checks_nothing_fails(self):
        empty = self.corpus("empty", {})
        missing = os.path.join(self.work, "missing")
        for directories, message in (([empty], f"no inputs in {empty}\n"),
                                     ([missing], f"cannot list {missing}: No such file or "
                                                 "directory\n"),
                                     ([], f"usage: {REPLAY} CORPUS_DIR...\n")):
            with self.subTest(directories=directories):
                run = self.replay(*directories)
                self.assertEqual((run.returncode, run.stdout, run.stderr),
                                 (2 if not directories else 1, "", message))


if __name__ == "__main__":
    e2e_main.main()
