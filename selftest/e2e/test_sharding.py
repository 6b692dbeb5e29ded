"""golden_live split into shards the way distributed test engines run it: TEST_TOTAL_SHARDS /
TEST_SHARD_INDEX (or the GTEST_ spellings), the status file, and the errors of a bad pair. Runs
the built tests/golden_live against the stand-in kiv."""

import os
import re
import subprocess
import tempfile
import unittest

import e2e_env
import e2e_main
import live_suite

BUILD = os.environ.get("GOLDEN_LIVE_BUILD_DIR", "build")
EXE = os.path.join(BUILD, "tests", "golden_live")

SUITE = live_suite.NAMES

SHARD_VARIABLES = [
    "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX",
    "TEST_SHARD_STATUS_FILE",
]
# Variables that would change what a run does, besides the shard variables.
OTHER_VARIABLES = [
    "RUSTC_BOOTSTRAP", "RUST_TEST_THREADS", "RUST_TEST_NOCAPTURE", "RUST_TEST_SHUFFLE",
    "RUST_TEST_SHUFFLE_SEED", "RUST_TEST_TIME_UNIT", "RUST_TEST_TIME_INTEGRATION",
    "RUST_TEST_TIME_DOCTEST", "KIV_BINARY", "NO_COLOR",
]

SUMMARY = re.compile(r"^test result: (ok|FAILED)\. (\d+) passed; (\d+) failed; (\d+) ignored; "
                     r"(\d+) measured; (\d+) filtered out; finished in \d+\.\d\ds$", re.M)
RESULT_LINE = re.compile(r"^test (\S+) \.\.\. (\S+)$", re.M)


def run(args, env=None):
    environment = {k: v for k, v in e2e_env.environ().items()
                   if k not in SHARD_VARIABLES + OTHER_VARIABLES}
    environment.update(env or {})
    return subprocess.run([EXE, *args], env=environment, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300, check=False)


def shard_env(index, total, spelling="TEST_"):
    return {spelling + "TOTAL_SHARDS": str(total), spelling + "SHARD_INDEX": str(index)}


def listed_names(result):
    """The names of a terse listing ("NAME: test" lines)."""
    lines = result.stdout.decode().splitlines()
    assert all(line.endswith(": test") for line in lines), lines
    return [line[: -len(": test")] for line in lines]


class ShardListing(unittest.TestCase):
    def shares(self, total, args=(), spelling="TEST_"):
        shares = []
        for index in range(total):
            result = run(["--list", "-q", *args], shard_env(index, total, spelling))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stderr, b"")
            shares.append(listed_names(result))
        return shares

    def assert_partition(self, shares, selection):
        every = [name for share in shares for name in share]
        self.assertEqual(sorted(every), sorted(selection), "union is the selection, no repeats")
        for share in shares:
            self.assertEqual(share, [n for n in selection if n in share], "registry order")
            # Round robin: share sizes differ by at most one.
            self.assertLessEqual(len(share), len(selection) // len(shares) + 1)

    def test_shards_of_one_to_five_partition_the_suite(self):
        for total in range(1, 6):
            with self.subTest(total=total):
                self.assert_partition(self.shares(total), SUITE)

    def test_gtest_spelling_splits_the_same_way(self):
        self.assertEqual(self.shares(3, spelling="GTEST_"), self.shares(3))

    def test_shards_split_the_filtered_selection(self):
        pick = [n for n in SUITE if "pick" in n]
        for total in range(1, 6):
            with self.subTest(total=total):
                self.assert_partition(self.shares(total, ["pick"]), pick)

    def test_second_of_three_lists_every_third_test(self):
        result = run(["--list"], shard_env(1, 3))
        share = SUITE[1::3]
        self.assertEqual(result.stdout.decode(),
                         "".join(f"{n}: test\n" for n in share) + f"\n{len(share)} tests, "
                         "0 benchmarks\n")

    def test_unset_pair_lists_everything(self):
        self.assertEqual(listed_names(run(["--list", "-q"])), SUITE)


class ShardRuns(unittest.TestCase):
    def test_runs_of_one_to_five_shards_run_each_test_once(self):
        for total in range(1, 6):
            ran = []
            for index in range(total):
                with self.subTest(total=total, index=index):
                    result = run([], shard_env(index, total))
                    text = result.stdout.decode()
                    self.assertEqual(result.returncode, 0, text)
                    self.assertEqual(result.stderr, b"")
                    results = RESULT_LINE.findall(text)
                    self.assertTrue(all(word == "ok" for _, word in results), text)
                    names = [name for name, _ in results]
                    self.assertIn(f"\nrunning {len(names)} test", text)
                    summary = SUMMARY.search(text)
                    self.assertIsNotNone(summary, text)
                    passed, failed, ignored, measured, filtered = map(int, summary.groups()[1:])
                    self.assertEqual((passed, failed, ignored, measured), (len(names), 0, 0, 0))
                    self.assertEqual(passed + failed + ignored + filtered, len(SUITE))
                    ran.extend(names)
            self.assertEqual(sorted(ran), SUITE, f"total {total}")


class ShardStatusFile(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="shard-status-")
        self.path = os.path.join(self.dir.name, "status")

    def tearDown(self):
        self.dir.cleanup()

    def test_a_run_creates_the_missing_file(self):
        result = run(["golden_list"], {**shard_env(0, 2), "TEST_SHARD_STATUS_FILE": self.path})
        self.assertEqual(result.returncode, 0, result.stdout)
        with open(self.path, "rb") as status:
            self.assertEqual(status.read(), b"")

    def test_a_listing_updates_the_modification_time_of_an_existing_file(self):
        with open(self.path, "wb") as status:
            status.write(b"kept")
        os.utime(self.path, (1000, 1000))
        result = run(["--list"], {**shard_env(1, 2), "TEST_SHARD_STATUS_FILE": self.path})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertGreater(os.stat(self.path).st_mtime, 1000)
        with open(self.path, "rb") as status:
            self.assertEqual(status.read(), b"kept")

    def test_a_file_that_cannot_be_touched_stops_the_run(self):
        path = os.path.join(self.dir.name, "missing", "status")
        for args in ([], ["--list"]):
            with self.subTest(args=args):
                result = run(args, {**shard_env(0, 2), "TEST_SHARD_STATUS_FILE": path})
                self.assertEqual(result.returncode, 101)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode(),
                                 f"failed to touch TEST_SHARD_STATUS_FILE `{path}`: "
                                 "No such file or directory (os error 2)\n")

    def test_without_the_pair_the_file_is_left_alone(self):
        result = run(["--list"], {"TEST_SHARD_STATUS_FILE": self.path})
        self.assertEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(self.path))


class ShardErrors(unittest.TestCase):
    CASES = [
        ({"TEST_SHARD_INDEX": "1"}, "TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not"),
        ({"GTEST_TOTAL_SHARDS": "2"}, "GTEST_TOTAL_SHARDS is set but GTEST_SHARD_INDEX is not"),
        ({"TEST_TOTAL_SHARDS": "x", "TEST_SHARD_INDEX": "0"},
         "TEST_TOTAL_SHARDS is `x`, should be a positive integer"),
        ({"TEST_TOTAL_SHARDS": "0", "TEST_SHARD_INDEX": "0"},
         "TEST_TOTAL_SHARDS is `0`, should be a positive integer"),
        ({"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": "one"},
         "TEST_SHARD_INDEX is `one`, should be a non-negative integer"),
        ({"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": "7"},
         "TEST_SHARD_INDEX is `7`, should be less than TEST_TOTAL_SHARDS (`3`)"),
        ({"GTEST_TOTAL_SHARDS": "3", "GTEST_SHARD_INDEX": "3"},
         "GTEST_SHARD_INDEX is `3`, should be less than GTEST_TOTAL_SHARDS (`3`)"),
    ]

    def test_each_bad_pair_exits_101_with_its_message(self):
        for env, message in self.CASES:
            for args in ([], ["--list"]):
                with self.subTest(env=env, args=args):
                    result = run(args, env)
                    self.assertEqual(result.returncode, 101)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(result.stderr.decode(), message + "\n")


if __name__ == "__main__":
    e2e_main.main()
