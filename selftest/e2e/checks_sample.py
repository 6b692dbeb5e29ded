"""What the checks sample (selftest/consumer_checks/) must print, shared by the POSIX and the
Windows end-to-end tests: the same report from every compiler."""

import os
import re

EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected",
                        "checks_sample", "ignored.txt")

# The thread's number, the file's directory and the column vary by platform and compiler; the
# line is the check's own.
PANIC_LINE = re.compile(r"thread '([^']+)' \(\d+\) panicked at [^\s]*?checks_sample\.cc:(\d+):\d+:")
FINISHED = re.compile(r"finished in \d+\.\d\ds")


def normalised(report):
    report = report.replace("\r\n", "\n")
    report = PANIC_LINE.sub(r"thread '\1' (ID) panicked at checks_sample.cc:\2:C:", report)
    return FINISHED.sub("finished in X.XXs", report)


def expected_ignored_run():
    """The report of `checks_sample --ignored --test-threads 1`."""
    with open(EXPECTED, encoding="utf-8", newline="") as f:
        return f.read()
