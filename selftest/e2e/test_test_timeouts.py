"""Every test that this build registers with ctest has a time limit, so that a test that hangs
fails by its name within minutes instead of holding up the whole run.

Read from ctest's own listing of the build's registrations, GoogleTest cases and golden_live's
tests discovered from their executables included. ctest runs in a directory of its own (its
CTestTestfile.cmake only points at the build's), so that its logs do not mix with those of the
ctest running this test.
"""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import e2e_main

BUILD_DIR = os.environ["GOLDEN_LIVE_BUILD_DIR"]
CTEST = os.environ.get("GOLDEN_LIVE_CTEST", "ctest")


class TimeLimits(unittest.TestCase):
    def test_every_registered_test_has_one(self):
        work = tempfile.mkdtemp(prefix="golden-live-ctest-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        with open(os.path.join(work, "CTestTestfile.cmake"), "w", encoding="utf-8") as f:
            f.write('subdirs("%s")\n' % BUILD_DIR.replace("\\", "/"))
        env = {k: v for k, v in os.environ.items() if not k.startswith("CTEST_")}
        run = subprocess.run([CTEST, "-N", "--show-only=json-v1"], cwd=work, env=env,
                             capture_output=True, text=True, timeout=300, check=False)
        self.assertEqual(run.returncode, 0, run.stderr)
        tests = json.loads(run.stdout)["tests"]
        names = {test["name"] for test in tests}
        # The listing holds each kind of test, so a kind that went missing cannot pass unseen.
        for name in ["e2e.test_timeouts", "golden_list_empty", "fuzz_seeds.options_fuzz",
                     "ScheduleTests.ParallelFailFastAbandonsTestsStillRunning"]:
            self.assertIn(name, names)
        without = [test["name"] for test in tests
                   if not any(p["name"] == "TIMEOUT" and p["value"] > 0
                              for p in test.get("properties", []))]
        self.assertEqual(without, [])


if __name__ == "__main__":
    e2e_main.main()
