"""The fourteen tests of golden_live, in registry (byte) order, as its users name them."""

NAMES = [
    "fork_invalid_src_id_rejected",
    "fork_no_context_exits_1",
    "golden_clear_psyche_none",
    "golden_list_empty",
    "golden_list_psyches_empty",
    "golden_psyche_download_exists",
    "golden_psyche_download_none",
    "golden_pulse_wait_too_short",
    "golden_unknown_cmd",
    "pick_spec_all_online_agents_emits_all_live",
    "pick_spec_one_offline_agent_emits_auto",
    "pick_spec_resolve_invalid_id_returns_error",
    "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
    "pick_spec_zero_agents_emits_prompt_new",
]

import re

# What a failing test prints before its report when kiv's exit code or standard output differs
# from what it expects: from its section heading to the line before its panic line.
_VIEW = re.compile(r"(---- (\S+) stdout ----\n)(kiv[ '].*?)(?=\nthread ')", re.S)


def without_views(report):
    """The report with every failure view taken out, leaving the sections as the checks'
    reports alone would make them."""
    return _VIEW.sub(r"\1", report)


def views_of(report):
    """{test name: its failure view} of a pretty or terse report."""
    return {match.group(2): match.group(3) for match in _VIEW.finditer(report)}
