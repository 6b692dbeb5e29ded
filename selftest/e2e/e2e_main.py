"""The end of every end-to-end module: runs its cases and tells ctest, by the exit status,
whether they passed, failed or were skipped.

ctest knows only the status of the process, and unittest exits 0 whether its cases ran or
were skipped, so a module whose cases could not run in this environment would count as
passed. Here a module that skipped any case and failed none exits with SKIP_RETURN_CODE,
which selftest/CMakeLists.txt declares to ctest, and ctest lists it among the tests that did
not run.

Any skipped case makes the whole module skipped, not only a module whose every case was
skipped: a module reported as passed must have checked everything it holds. So that the
cases that did run are not hidden behind that verdict, a case that may skip where the others
run lives in a module of its own (test_color_tput.py, test_hostile_kiv_unprivileged.py), and
each ctest test is run whole or skipped whole.
"""

import sys
import unittest

# 77, the Automake convention for "skipped"; clashes with no status that Python or unittest
# uses (1 for failures and uncaught exceptions, 2 for a bad command line).
SKIP_RETURN_CODE = 77


def exit_status(result):
    """0, 1 or SKIP_RETURN_CODE for a finished unittest result."""
    if not result.wasSuccessful() or result.testsRun == 0:
        return 1  # a module that ran nothing proves nothing
    if result.skipped:
        return SKIP_RETURN_CODE
    return 0


def main():
    """Runs the cases of the module run as a script, as unittest.main() does, and exits with
    exit_status()."""
    program = unittest.main(module="__main__", exit=False)
    status = exit_status(program.result)
    if status == SKIP_RETURN_CODE:
        print(f"skipped {len(program.result.skipped)} of {program.result.testsRun} cases; "
              f"exiting with {SKIP_RETURN_CODE} so that ctest counts the module as skipped",
              file=sys.stderr)
    sys.exit(status)
