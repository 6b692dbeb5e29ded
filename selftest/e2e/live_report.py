"""What golden_live reports about its fourteen tests, as the end-to-end tests of every platform
expect it: the message each test fails with, the golden files it compares against, and the
pretty report of a one-thread run with thread ids, source positions and times blanked out."""

import os
import re

import live_suite

NAMES = live_suite.NAMES
GOLDEN_DIR = os.path.join(os.environ["GOLDEN_LIVE_SOURCE_DIR"], "tests", "golden", "live")

# The text each test's failure message starts with when its run of kiv fails.
RUN_MESSAGES = {
    "fork_invalid_src_id_rejected": "fork",
    "fork_no_context_exits_1": "fork",
    "golden_clear_psyche_none": "failed to run live.sh clear-psyche testid",
    "golden_list_empty": "failed to run live.sh list",
    "golden_list_psyches_empty": "failed to run live.sh list-psyches",
    "golden_psyche_download_exists": "psyche-download failed",
    "golden_psyche_download_none": "failed to run live.sh psyche-download testid",
    "golden_pulse_wait_too_short": "failed to run live.sh pulse-wait 10",
    "golden_unknown_cmd": "failed to run kiv live foobar",
    "pick_spec_all_online_agents_emits_all_live": "pick-spec failed",
    "pick_spec_one_offline_agent_emits_auto": "pick-spec failed",
    "pick_spec_resolve_invalid_id_returns_error": "pick-spec --resolve failed",
    "pick_spec_three_offline_agents_emits_pick_sorted_by_recency": "pick-spec failed",
    "pick_spec_zero_agents_emits_prompt_new": "pick-spec failed",
}

BACKTRACE_NOTE = "note: run with `RUST_BACKTRACE=1` environment variable to display a backtrace\n"
# The source position is the compiler's file name, which every build writes with "/".
PANIC_LINE = re.compile(r"thread '([^']*)' \(\d+\) panicked at tests/golden_live\.cc:\d+:\d+:")
FINISHED = re.compile(r"finished in \d+\.\d\ds")
RESULT_LINE = re.compile(r"test \S+ \.\.\. .*")


def golden_exit_code(name):
    with open(os.path.join(GOLDEN_DIR, name + ".exitcode"), encoding="utf-8") as f:
        return int(f.read().strip())


def golden_stdout(name):
    with open(os.path.join(GOLDEN_DIR, name + ".stdout"), "rb") as f:
        return f.read()


def byte_list(data):
    return "[" + ", ".join(str(b) for b in data) + "]"


def equality(left, right, message=None):
    head = "assertion `left == right` failed" + (": " + message if message else "")
    return f"{head}\n  left: {left}\n right: {right}"


def normalised(report):
    report = PANIC_LINE.sub(r"thread '\1' (ID) panicked at tests/golden_live.cc:L:C:", report)
    return FINISHED.sub("finished in X.XXs", report)


def in_name_order(report):
    """The report with its result lines sorted: a run on several threads reports them in the
    order the tests finish."""
    lines = report.split("\n")
    places = [i for i, line in enumerate(lines) if RESULT_LINE.fullmatch(line)]
    for place, line in zip(places, sorted(lines[i] for i in places)):
        lines[place] = line
    return "\n".join(lines)


def expected_report(failures, names=NAMES, filtered_out=0):
    """The pretty report of a one-thread run of `names`, `failures` mapping the name of each
    test that must fail to its message."""
    out = f"\nrunning {len(names)} test{'' if len(names) == 1 else 's'}\n"
    for name in names:
        out += f"test {name} ... {'FAILED' if name in failures else 'ok'}\n"
    failed = [name for name in names if name in failures]
    if failed:
        out += "\nfailures:\n\n"
        for index, name in enumerate(failed):
            out += f"---- {name} stdout ----\n"
            out += f"\nthread '{name}' (ID) panicked at tests/golden_live.cc:L:C:\n"
            out += failures[name] + "\n"
            # The hint about backtraces comes with the first failure report of the process.
            out += BACKTRACE_NOTE if index == 0 else ""
            out += "\n"
        out += "\nfailures:\n" + "".join(f"    {name}\n" for name in failed)
        verdict = "FAILED"
    else:
        verdict = "ok"
    out += (
        f"\ntest result: {verdict}. {len(names) - len(failed)} passed; {len(failed)} failed; "
        f"0 ignored; 0 measured; {filtered_out} filtered out; finished in X.XXs\n\n"
    )
    return out
