"""The environment that the end-to-end tests pass to the executables they run.

It is this process's own environment without the variables through which the machine that
runs the tests (a CI runner, a distributed test engine, a developer's shell) would change
what the executables do: test sharding, the harness's own settings, and the suite's choice
of program under test, its time limit and the re-recording of golden files. A test that wants
one of them sets it itself.
"""

import os

# Names removed whatever their value; every RUST_TEST_ variable goes as well.
CONTROL_VARIABLES = frozenset(
    [
        # Sharding by a distributed test engine (both spellings) and its status file.
        "TEST_TOTAL_SHARDS",
        "TEST_SHARD_INDEX",
        "GTEST_TOTAL_SHARDS",
        "GTEST_SHARD_INDEX",
        "TEST_SHARD_STATUS_FILE",
        # The file in which a build tool asks for the run's JUnit document.
        "XML_OUTPUT_FILE",
        # The harness's unstable-options gate.
        "RUSTC_BOOTSTRAP",
        # The live suite: the program under test, the limit on each of its runs, and the
        # re-recording of golden files, which a test asks for itself where it wants it.
        "KIV_BINARY",
        "KIV_TIMEOUT",
        "GOLDEN_LIVE_UPDATE",
    ]
)


def is_control_variable(name):
    """True for a variable the executables under test must not inherit (str or bytes)."""
    if isinstance(name, bytes):
        name = name.decode("utf-8", "surrogateescape")
    return name in CONTROL_VARIABLES or name.startswith("RUST_TEST_")


def environ():
    """os.environ without the control variables, as a new dict of str."""
    return {k: v for k, v in os.environ.items() if not is_control_variable(k)}


def environb():
    """os.environb without the control variables, as a new dict of bytes."""
    return {k: v for k, v in os.environb.items() if not is_control_variable(k)}
