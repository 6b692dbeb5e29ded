"""Skipped on purpose, in every run: its one case skips, so ctest must list e2e.skipped_on_purpose
among the tests that did not run, never as passed. test_skip_reporting.py checks that it does.
"""

import unittest

import e2e_main


class SkippedOnPurpose(unittest.TestCase):
    @unittest.skip("shows that a skipped end-to-end case reaches ctest as skipped")
    def test_reaches_ctest_as_skipped(self):
        self.fail("a skipped case ran")


if __name__ == "__main__":
    e2e_main.main()
