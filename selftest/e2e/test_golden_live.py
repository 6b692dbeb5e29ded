"""End-to-end tests of golden_live against the stand-in kiv and against deliberately faulty
programs under test.

Each run gets a private TMPDIR, which must be empty again afterwards: every sandbox home is
removed, whether its test passed or failed. Runs that compare the whole report use one test
thread, so the report order is the registry order; thread ids, source positions and times are
blanked out before comparing.
"""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import uuid
from xml.etree import ElementTree

import e2e_env
import e2e_main
from live_suite import views_of, without_views
from live_report import (BACKTRACE_NOTE, NAMES, RUN_MESSAGES, byte_list, equality,
                         expected_report, golden_exit_code, golden_stdout, normalised)

BUILD_DIR = os.environ["GOLDEN_LIVE_BUILD_DIR"]
SOURCE_DIR = os.environ["GOLDEN_LIVE_SOURCE_DIR"]
GOLDEN_LIVE = os.path.join(BUILD_DIR, "tests", "golden_live")
REAL_KIV = os.path.join(SOURCE_DIR, "target", "debug", "kiv")
FAULTY_KIV = os.path.join(SOURCE_DIR, "selftest", "e2e", "faulty_kiv", "faulty_kiv")


class Run:
    def __init__(self, status, stdout, stderr, leftovers):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.leftovers = leftovers


def run_golden_live(args=(), env_changes=None, stdin_bytes=None, relative_tmpdir=False):
    """Runs golden_live with a private TMPDIR and reports what is left in it afterwards. With
    `relative_tmpdir`, TMPDIR names it relative to golden_live's working directory."""
    tmp = tempfile.mkdtemp(prefix="golden-live-e2e-")
    try:
        env = e2e_env.environb()
        env[b"TMPDIR"] = (os.path.basename(tmp) if relative_tmpdir else tmp).encode()
        env[b"NO_COLOR"] = b"1"
        for key, value in (env_changes or {}).items():
            key = key.encode()
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value if isinstance(value, bytes) else value.encode()
        completed = subprocess.run(
            [GOLDEN_LIVE, *args],
            env=env,
            cwd=os.path.dirname(tmp) if relative_tmpdir else None,
            input=stdin_bytes,
            stdin=None if stdin_bytes is not None else subprocess.DEVNULL,
            capture_output=True,
            timeout=300,
        )
        leftovers = os.listdir(tmp)
        return Run(
            completed.returncode,
            completed.stdout.decode("utf-8", "replace"),
            completed.stderr.decode("utf-8", "replace"),
            leftovers,
        )
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def faulty_env(case, action, stdout=None, stderr=None, exit_code=None, signal=None):
    env = {
        "KIV_BINARY": FAULTY_KIV,
        "FAULTY_KIV_REAL": REAL_KIV,
        "FAULTY_KIV_CASE": case,
        "FAULTY_KIV_ACTION": action,
    }
    if stdout is not None:
        env["FAULTY_KIV_STDOUT"] = stdout if isinstance(stdout, bytes) else stdout.encode()
    if stderr is not None:
        env["FAULTY_KIV_STDERR"] = stderr if isinstance(stderr, bytes) else stderr.encode()
    if exit_code is not None:
        env["FAULTY_KIV_EXIT"] = str(exit_code)
    if signal is not None:
        env["FAULTY_KIV_SIGNAL"] = str(signal)
    return env


class E2eCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        for path in (GOLDEN_LIVE, REAL_KIV):
            if not os.access(path, os.X_OK):
                self.fail(f"{path} is not built")

    def assert_report(self, run, failures):
        """The report of `failures` ({test: message}); the failure views that exit-code and
        output checks print are taken out here and checked whole by FailureViews."""
        self.assertEqual(run.leftovers, [], "sandbox homes were left behind")
        self.assertEqual(normalised(without_views(run.stdout)), expected_report(failures),
                         run.stderr)
        self.assertLessEqual(set(views_of(run.stdout)), set(failures))
        self.assertEqual(run.status, 101 if failures else 0, run.stderr)


class AgainstTheStandIn(E2eCase):
    def test_all_fourteen_pass_with_a_relative_tmpdir(self):
        # kiv starts in the sandbox's repo directory, where a relative HOME would name nothing.
        run = run_golden_live(["--test-threads", "2"], relative_tmpdir=True)
        self.assertEqual(run.leftovers, [])
        self.assertEqual(run.status, 0, run.stdout + run.stderr)

    def test_all_fourteen_pass_in_parallel(self):
        run = run_golden_live(["--test-threads", "4"])
        self.assertEqual(run.leftovers, [])
        self.assertEqual(run.status, 0, run.stdout + run.stderr)
        lines = normalised(run.stdout).split("\n")
        self.assertEqual(lines[:2], ["", "running 14 tests"])
        self.assertEqual(sorted(lines[2:16]), [f"test {name} ... ok" for name in NAMES])
        self.assertEqual(
            lines[16:],
            [
                "",
                "test result: ok. 14 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
                "finished in X.XXs",
                "",
                "",
            ],
        )

    def test_all_fourteen_pass_one_at_a_time(self):
        self.assert_report(run_golden_live(["--test-threads", "1"]), {})

    def test_the_default_program_is_the_stand_in_when_kiv_binary_is_not_utf8(self):
        run = run_golden_live(["--test-threads", "1"], {"KIV_BINARY": b"/no/such/\xffkiv"})
        self.assert_report(run, {})

    def test_every_run_gets_what_the_suite_promises(self):
        # The strict wrapper checks the sandbox environment, the settings file, the working
        # directory, the session record's pid and an empty standard input in every run; the
        # suite's own standard input has data that the children must not see.
        env = faulty_env("none", "replace")
        env["FAULTY_KIV_STRICT"] = "1"
        env["FAULTY_KIV_EXPECTED_CWD"] = os.path.realpath(os.getcwd())
        run = run_golden_live(["--test-threads", "2"], env, stdin_bytes=b"not for the child\n")
        self.assertEqual(run.leftovers, [])
        self.assertNotIn("STRICT", run.stdout)
        self.assertEqual(run.status, 0, run.stdout)


class WithoutAProgram(E2eCase):
    def test_a_missing_program_fails_every_test_with_its_run_message(self):
        missing = os.path.join(SOURCE_DIR, "no-such-kiv")
        error = 'Os { code: 2, kind: NotFound, message: "No such file or directory" }'
        run = run_golden_live(["--test-threads", "1"], {"KIV_BINARY": missing})
        self.assert_report(run, {name: f"{RUN_MESSAGES[name]}: {error}" for name in NAMES})

    def test_an_empty_program_path_is_not_replaced_by_the_default(self):
        run = run_golden_live(["--test-threads", "1", "golden_list_empty"], {"KIV_BINARY": ""})
        self.assertEqual(run.leftovers, [])
        self.assertEqual(run.status, 101)
        self.assertIn("failed to run live.sh list: Os { code: 2, kind: NotFound", run.stdout)


ACCEPT = ("to accept kiv's new output as this test's golden files (then review them with "
          "`git diff tests/golden/live`), run:\n"
          f"  GOLDEN_LIVE_UPDATE=1 {GOLDEN_LIVE} --exact golden_list_empty\n")
LIST_RAN = ("  command: kiv live list\n"
            f"  program: {FAULTY_KIV}\n"
            "  working directory: golden_live's own (none set for this run)\n")
LIST_HINT = "No online live agents. Pass --all to include offline.\n"


class FailureViews(E2eCase):
    """What a test prints before its report when kiv's exit code or standard output is not
    what it expects, shown whole."""

    def view_of(self, name, run):
        self.assertEqual(run.leftovers, [])
        self.assertEqual(run.status, 101, run.stdout)
        views = views_of(run.stdout)
        self.assertIn(name, views, run.stdout)
        return views[name]

    def test_a_changed_line_is_shown_in_the_report_before_the_assertion(self):
        out = b"AGENT\tSTATUS\tPID\n"
        run = run_golden_live(["--test-threads", "1", "--exact", "golden_list_empty"],
                              faulty_env("list", "rewrite", stdout=out, stderr=LIST_HINT))
        golden = golden_stdout("list_empty")
        view = ("kiv's standard output differs from its golden file "
                "tests/golden/live/list_empty.stdout\n" + LIST_RAN +
                "- tests/golden/live/list_empty.stdout: 16 bytes, 1 line\n"
                "+ kiv's standard output: 17 bytes, 1 line\n"
                "@@ -1 +1 @@\n"
                "1   - AGENT\\tSTATE\\tPID\n"
                "  1 + AGENT\\tSTATUS\\tPID\n" + ACCEPT)
        self.assertEqual(golden, b"AGENT\tSTATE\tPID\n")
        expected = expected_report({"golden_list_empty": equality(byte_list(out), byte_list(golden))},
                                   names=["golden_list_empty"], filtered_out=13)
        heading = "---- golden_list_empty stdout ----\n"
        self.assertEqual(normalised(run.stdout), expected.replace(heading, heading + view))

    def test_an_extra_line_and_a_missing_line_end(self):
        run = run_golden_live(["--test-threads", "1", "--exact", "golden_list_empty"],
                              faulty_env("list", "append", stdout="extra"))
        self.assertEqual(self.view_of("golden_list_empty", run),
                         "kiv's standard output differs from its golden file "
                         "tests/golden/live/list_empty.stdout\n" + LIST_RAN +
                         "- tests/golden/live/list_empty.stdout: 16 bytes, 1 line\n"
                         "+ kiv's standard output: 21 bytes, 2 lines\n"
                         "@@ -1 +1,2 @@\n"
                         "1 1   AGENT\tSTATE\tPID\n"
                         "  2 + extra\n"
                         "    \\ kiv's standard output ends here, without a line end\n" + ACCEPT)

    def test_output_that_is_not_text_is_shown_as_bytes(self):
        # A NUL byte cannot pass through the environment to faulty_kiv: a script prints it.
        with tempfile.TemporaryDirectory() as scripts:
            kiv = os.path.join(scripts, "kiv")
            with open(kiv, "w") as f:
                f.write("#!/bin/sh\nprintf 'AGENT\\000STATE\\tPID\\n'\n"
                        f"printf '{LIST_HINT}' >&2\nexit {golden_exit_code('list_empty')}\n")
            os.chmod(kiv, 0o755)
            run = run_golden_live(["--test-threads", "1", "--exact", "golden_list_empty"],
                                  {"KIV_BINARY": kiv})
        self.assertEqual(self.view_of("golden_list_empty", run),
                         "kiv's standard output differs from its golden file "
                         "tests/golden/live/list_empty.stdout\n"
                         + LIST_RAN.replace(FAULTY_KIV, kiv) +
                         "- tests/golden/live/list_empty.stdout: 16 bytes\n"
                         "+ kiv's standard output: 16 bytes, not text (holds a NUL byte)\n"
                         "first difference at byte 5 (0x5)\n"
                         "- 00000000  41 47 45 4e 54 09 53 54 41 54 45 09 50 49 44 0a  "
                         "|AGENT.STATE.PID.|\n"
                         "+ 00000000  41 47 45 4e 54 00 53 54 41 54 45 09 50 49 44 0a  "
                         "|AGENT.STATE.PID.|\n"
                         "                           ^^\n" + ACCEPT)

    def test_a_wrong_golden_exit_code_shows_what_kiv_said(self):
        code = golden_exit_code("list_empty")
        run = run_golden_live(["--test-threads", "1", "--exact", "golden_list_empty"],
                              faulty_env("list", "replace", exit_code=code + 3, stdout="",
                                         stderr="error: cannot read the registry\n"
                                                "caused by: \x1b[31mpermission denied\n"))
        self.assertEqual(self.view_of("golden_list_empty", run),
                         f"kiv exited with code {code + 3}, but this test expects exit code "
                         f"{code} (tests/golden/live/list_empty.exitcode)\n" + LIST_RAN +
                         "kiv's standard error (66 bytes):\n"
                         "  | error: cannot read the registry\n"
                         "  | caused by: \\x1b[31mpermission denied\n"
                         "kiv's standard output: empty\n" + ACCEPT)

    def test_a_fixed_exit_code_shows_the_working_directory_and_no_accept_command(self):
        run = run_golden_live(["--test-threads", "1", "--exact", "fork_no_context_exits_1"],
                              faulty_env("fork_no_context", "replace", exit_code=0,
                                         stdout="forked\n", stderr=""))
        self.assertEqual(self.view_of("fork_no_context_exits_1", run),
                         "kiv exited with code 0, but this test expects exit code 1\n"
                         "  command: kiv live fork ghost-src ghost-new\n"
                         f"  program: {FAULTY_KIV}\n"
                         "  working directory: <sandbox home>/repo\n"
                         "kiv's standard error: empty\n"
                         "kiv's standard output (7 bytes):\n"
                         "  | forked\n")

    def test_a_long_standard_error_keeps_its_last_lines(self):
        lines = "".join(f"line {i}\n" for i in range(100))
        run = run_golden_live(["--test-threads", "1", "--exact", "golden_unknown_cmd"],
                              faulty_env("unknown_cmd", "replace", exit_code=0, stdout="",
                                         stderr=lines))
        view = self.view_of("golden_unknown_cmd", run)
        self.assertIn("kiv's standard error (790 bytes):\n  | ... 60 earlier lines left out\n"
                      "  | line 60\n", view)
        self.assertTrue(view.endswith("  | line 99\nkiv's standard output: empty\n"), view)

    def test_the_json_event_holds_the_view(self):
        run = run_golden_live(["-Z", "unstable-options", "--format", "json", "--test-threads",
                               "1", "--exact", "golden_list_empty"],
                              {**faulty_env("list", "append", stdout="extra\n"),
                               "RUSTC_BOOTSTRAP": "1"})
        self.assertEqual(run.status, 101, run.stdout)
        events = [json.loads(line) for line in run.stdout.splitlines()]
        failed = [e for e in events if e["type"] == "test" and e["event"] == "failed"]
        self.assertEqual(len(failed), 1, run.stdout)
        self.assertTrue(failed[0]["stdout"].startswith(
            "kiv's standard output differs from its golden file "
            "tests/golden/live/list_empty.stdout\n"), failed[0]["stdout"])
        self.assertIn("  2 + extra\n", failed[0]["stdout"])
        self.assertIn("assertion `left == right` failed", failed[0]["stdout"])

    def test_the_junit_report_stays_well_formed_with_hostile_bytes_from_kiv(self):
        if shutil.which("xmllint") is None:
            self.skipTest("xmllint is not installed")
        hostile = b"\x1b[2J\x01\x02\x7f\xc2\x85\xff\xfe\xe2\x80\xae]]>&<\n"
        run = run_golden_live(["-Z", "unstable-options", "--format", "junit", "--test-threads",
                               "1", "--exact", "golden_list_empty"],
                              {**faulty_env("list", "replace", exit_code=9, stdout=hostile,
                                            stderr=hostile), "RUSTC_BOOTSTRAP": "1"})
        self.assertEqual(run.status, 101, run.stdout)
        with tempfile.NamedTemporaryFile(suffix=".xml") as document:
            document.write(run.stdout.encode())
            document.flush()
            lint = subprocess.run(["xmllint", "--noout", document.name], capture_output=True,
                                  text=True)
        self.assertEqual(lint.returncode, 0, lint.stderr + run.stdout)
        system_out = ElementTree.fromstring(run.stdout).find(".//testcase/system-out").text
        self.assertIn("kiv's standard error (20 bytes):\n"
                      "  | \\x1b[2J\\x01\\x02\\x7f\\u0085\\xff\\xfe\\u202e]]>&<\n", system_out)


def fault_cases():
    """(label, faulty_env arguments, {failing test: message}), one or more per check."""
    list_code = golden_exit_code("list_empty")
    list_out = golden_stdout("list_empty")
    pulse_code = golden_exit_code("pulse_wait_too_short")
    psyches_code = golden_exit_code("list_psyches_empty")
    none_code = golden_exit_code("psyche_download_none")
    clear_code = golden_exit_code("clear_psyche_none")
    exists_code = golden_exit_code("psyche_download_exists")
    hint = "No online live agents. Pass --all to include offline."
    eq = equality
    three_ok = (
        '{"kind":"pick","options":[{"label":"gorse","description":"3 hours ago"},'
        '{"label":"todlando","description":"1 day ago"},'
        '{"label":"deployah","description":"5 days ago"}]}'
    )
    live_ok = '{"kind":"all-live","options":[{"label":"Fork gorse","description":"live (pid 1)"}]}'

    def three_with(first):
        return three_ok.replace('{"label":"gorse","description":"3 hours ago"}', first)

    def live_with(entry):
        return live_ok.replace('{"label":"Fork gorse","description":"live (pid 1)"}', entry)

    def parse_error(message):
        return "[json.exception.parse_error.101] parse error at line 1, column " + message

    yield from [
        # ---- golden_list_empty
        ("list: wrong exit code", dict(case="list", action="exit-code", exit_code=list_code + 7),
         {"golden_list_empty": eq(list_code + 7, list_code, "exit code mismatch for list_empty")}),
        ("list: extra output", dict(case="list", action="append", stdout="extra\n"),
         {"golden_list_empty": eq(byte_list(list_out + b"extra\n"), byte_list(list_out))}),
        ("list: hint cut short", dict(case="list", action="rewrite", stdout=list_out,
                                      stderr="No online live agents.\n"),
         {"golden_list_empty":
          "list_empty stderr should contain the D-10 hint, got: No online live agents.\n"}),
        ("list: hint inside invalid UTF-8", dict(case="list", action="rewrite", stdout=list_out,
                                                 stderr=b"\xff" + hint.encode() + b"\xfe\n"),
         {}),
        # ---- golden_unknown_cmd
        ("unknown: wrong exit code", dict(case="unknown_cmd", action="exit-code", exit_code=1),
         {"golden_unknown_cmd": eq(1, 2, "unknown subcommand should exit 2 (clap error)")}),
        ("unknown: name missing", dict(case="unknown_cmd", action="replace", exit_code=2,
                                       stderr="error: unrecognized subcommand\n"),
         {"golden_unknown_cmd": "unknown_cmd stderr should mention 'foobar', got: "
                                "error: unrecognized subcommand\n"}),
        ("unknown: no usage", dict(case="unknown_cmd", action="replace", exit_code=2,
                                   stderr="error: 'foobar' is not known\n"),
         {"golden_unknown_cmd": "unknown_cmd stderr should contain usage info, got: "
                                "error: 'foobar' is not known\n"}),
        ("unknown: Usage alone", dict(case="unknown_cmd", action="replace", exit_code=2,
                                      stderr="foobar?\nUsage: kiv live <COMMAND>\n"), {}),
        ("unknown: unrecognized alone", dict(case="unknown_cmd", action="replace", exit_code=2,
                                             stderr="unrecognized subcommand 'foobar'\n"), {}),
        # ---- golden_pulse_wait_too_short
        ("pulse: wrong exit code",
         dict(case="pulse_wait", action="exit-code", exit_code=pulse_code + 1),
         {"golden_pulse_wait_too_short":
          eq(pulse_code + 1, pulse_code, "exit code mismatch for pulse_wait_too_short")}),
        ("pulse: other minimum", dict(case="pulse_wait", action="rewrite",
                                      stderr="Minimum pulse period is 30 seconds\n"),
         {"golden_pulse_wait_too_short": "pulse_wait_too_short stderr should contain minimum "
                                         "period message, got: Minimum pulse period is 30 seconds\n"}),
        # ---- golden_list_psyches_empty
        ("psyches: wrong exit code",
         dict(case="list_psyches", action="exit-code", exit_code=psyches_code + 1),
         {"golden_list_psyches_empty":
          eq(psyches_code + 1, psyches_code, "exit code mismatch for list_psyches_empty")}),
        ("psyches: marker on standard output",
         dict(case="list_psyches", action="rewrite", stdout="No psyche agents.\n", stderr=""),
         {"golden_list_psyches_empty":
          "list_psyches_empty stderr should contain 'No psyche agents.', got: "}),
        # ---- golden_psyche_download_none
        ("download none: wrong exit code",
         dict(case="download_none", action="exit-code", exit_code=none_code + 1),
         {"golden_psyche_download_none":
          eq(none_code + 1, none_code, "exit code mismatch for psyche_download_none")}),
        ("download none: fork's marker form",
         dict(case="download_none", action="rewrite", stderr="NO_CONTEXT:testid\n"),
         {"golden_psyche_download_none": "psyche_download_none stderr should contain "
                                         "'NO-CONTEXT:testid', got: NO_CONTEXT:testid\n"}),
        ("download none: marker split by invalid UTF-8",
         dict(case="download_none", action="rewrite", stderr=b"NO-CONTEXT:\xfftestid\n"),
         {"golden_psyche_download_none": "psyche_download_none stderr should contain "
                                         "'NO-CONTEXT:testid', got: NO-CONTEXT:\ufffdtestid\n"}),
        # ---- golden_clear_psyche_none
        ("clear: wrong exit code",
         dict(case="clear_psyche", action="exit-code", exit_code=clear_code + 1),
         {"golden_clear_psyche_none":
          eq(clear_code + 1, clear_code, "exit code mismatch for clear_psyche_none")}),
        # ---- golden_psyche_download_exists
        ("download exists: wrong exit code",
         dict(case="download_exists", action="exit-code", exit_code=exists_code + 1),
         {"golden_psyche_download_exists":
          eq(exists_code + 1, exists_code, "exit code mismatch for psyche_download_exists")}),
        ("download exists: content on standard error",
         dict(case="download_exists", action="rewrite", stdout="", stderr="test context"),
         {"golden_psyche_download_exists":
          "psyche_download_exists stdout should contain 'test context', got: "}),
        # ---- fork_no_context_exits_1
        ("fork no context: wrong exit code",
         dict(case="fork_no_context", action="exit-code", exit_code=2),
         {"fork_no_context_exits_1": eq(2, 1)}),
        ("fork no context: download's marker form",
         dict(case="fork_no_context", action="replace", exit_code=1,
              stderr="NO-CONTEXT:ghost-src\n"),
         {"fork_no_context_exits_1": "fork_no_context stderr should contain "
                                     "'NO_CONTEXT:ghost-src', got: NO-CONTEXT:ghost-src\n"}),
        # ---- fork_invalid_src_id_rejected
        ("fork invalid: accepted", dict(case="fork_invalid_src", action="replace", exit_code=0),
         {"fork_invalid_src_id_rejected": eq(0, 1)}),
        ("fork invalid: no marker", dict(case="fork_invalid_src", action="replace", exit_code=1,
                                         stderr="NO_CONTEXT:../etc/passwd\n"),
         {"fork_invalid_src_id_rejected": "fork_invalid_src stderr should contain "
                                          "'INVALID_SRC:', got: NO_CONTEXT:../etc/passwd\n"}),
        # ---- pick_spec_zero_agents_emits_prompt_new
        ("zero: exit code shows stderr",
         dict(case="zero_agents", action="replace", exit_code=3, stderr="boom\n"),
         {"pick_spec_zero_agents_emits_prompt_new":
          eq(3, 0, "pick-spec should exit 0; stderr=boom\n")}),
        ("zero: no output", dict(case="zero_agents", action="replace", exit_code=0, stdout=""),
         {"pick_spec_zero_agents_emits_prompt_new":
          "invalid JSON: " + parse_error("1: syntax error while parsing value - unexpected end "
                                        "of input; expected '[', '{', or a literal")
          + " \u2014 stdout: "}),
        ("zero: trailing garbage",
         dict(case="zero_agents", action="replace", exit_code=0,
              stdout='  {"kind":"prompt-new"} x\n'),
         {"pick_spec_zero_agents_emits_prompt_new":
          "invalid JSON: " + parse_error("23: syntax error while parsing value - "
                                         "invalid literal; last read: '\"prompt-new\"} x'; "
                                         "expected end of input")
          + ' \u2014 stdout:   {"kind":"prompt-new"} x\n'}),
        ("zero: wrong kind", dict(case="zero_agents", action="replace", exit_code=0,
                                  stdout='{"kind":"auto","options":[]}'),
         {"pick_spec_zero_agents_emits_prompt_new": eq('String("auto")', '"prompt-new"')}),
        ("zero: options not an array",
         dict(case="zero_agents", action="replace", exit_code=0,
              stdout='{"kind":"prompt-new","options":{"label":"repo-bug-handler"}}'),
         {"pick_spec_zero_agents_emits_prompt_new": "options array"}),
        ("zero: four starters",
         dict(case="zero_agents", action="replace", exit_code=0,
              stdout='{"kind":"prompt-new","options":[{"label":"repo-bug-handler"},{},{},{}]}'),
         {"pick_spec_zero_agents_emits_prompt_new":
          eq(4, 3, "prompt-new surfaces top-3 starters")}),
        ("zero: other first starter",
         dict(case="zero_agents", action="replace", exit_code=0,
              stdout='{"kind":"prompt-new","options":[{"label":"docs"},'
                     '{"label":"repo-bug-handler"},{}]}'),
         {"pick_spec_zero_agents_emits_prompt_new": eq('String("docs")', '"repo-bug-handler"')}),
        ("zero: a flood on standard error first", dict(case="zero_agents", action="flood"), {}),
        # ---- pick_spec_one_offline_agent_emits_auto
        ("one: wrong exit code", dict(case="one_offline", action="replace", exit_code=1,
                                      stdout='{"kind":"auto","id":"gorse"}'),
         {"pick_spec_one_offline_agent_emits_auto": eq(1, 0)}),
        ("one: crash by signal", dict(case="one_offline", action="signal", signal=9,
                                      stdout='{"kind":"auto","id":"gorse"}'),
         {"pick_spec_one_offline_agent_emits_auto": eq(-1, 0)}),
        ("one: invalid JSON", dict(case="one_offline", action="replace", exit_code=0,
                                   stdout="{kind:auto}"),
         {"pick_spec_one_offline_agent_emits_auto":
          "valid JSON on auto: " + parse_error("2: syntax error while parsing object key - "
                                               "invalid literal; last read: '{k'; "
                                               "expected string literal")}),
        ("one: kind missing", dict(case="one_offline", action="replace", exit_code=0,
                                   stdout='{"id":"gorse"}'),
         {"pick_spec_one_offline_agent_emits_auto": eq("Null", '"auto"')}),
        ("one: other agent", dict(case="one_offline", action="replace", exit_code=0,
                                  stdout='{"kind":"auto","id":"todlando"}'),
         {"pick_spec_one_offline_agent_emits_auto": eq('String("todlando")', '"gorse"')}),
        # ---- pick_spec_three_offline_agents_emits_pick_sorted_by_recency
        ("three: wrong exit code",
         dict(case="three_offline", action="replace", exit_code=2, stdout=three_ok),
         {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency": eq(2, 0)}),
        ("three: invalid UTF-8 outside a string",
         dict(case="three_offline", action="replace", exit_code=0,
              stdout=b'{"kind":"pick"\xff}'),
         {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency":
          "valid JSON on pick: " + parse_error("15: syntax error while parsing object - "
                                               "invalid literal; last read: '\"pick\"\ufffd'"
                                               "; expected '}'")}),
        ("three: wrong kind", dict(case="three_offline", action="replace", exit_code=0,
                                   stdout=three_ok.replace('"pick"', '"auto"')),
         {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency":
          eq('String("auto")', '"pick"')}),
        ("three: options a string", dict(case="three_offline", action="replace", exit_code=0,
                                         stdout='{"kind":"pick","options":"gorse"}'),
         {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency": "options array"}),
        ("three: two options", dict(case="three_offline", action="replace", exit_code=0,
                                    stdout='{"kind":"pick","options":[{},{}]}'),
         {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency": eq(2, 3)}),
        ("three: registry order", dict(case="three_offline", action="replace", exit_code=0,
                                       stdout='{"kind":"pick","options":[{"label":"deployah"},'
                                              '{"label":"gorse"},{"label":"todlando"}]}'),
         {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency":
          eq('String("deployah")', '"gorse"')}),
        ("three: second out of order", dict(case="three_offline", action="replace", exit_code=0,
                                            stdout='{"kind":"pick","options":[{"label":"gorse"},'
                                                   '{"label":"deployah"},{"label":"todlando"}]}'),
         {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency":
          eq('String("deployah")', '"todlando"')}),
        ("three: third out of order", dict(case="three_offline", action="replace", exit_code=0,
                                           stdout='{"kind":"pick","options":[{"label":"gorse"},'
                                                  '{"label":"todlando"},{"label":"gorse"}]}'),
         {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency":
          eq('String("gorse")', '"deployah"')}),
        ("three: description a number",
         dict(case="three_offline", action="replace", exit_code=0,
              stdout=three_with('{"label":"gorse","description":3}')),
         {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency":
          "called `Option::unwrap()` on a `None` value"}),
        ("three: description with a full stop",
         dict(case="three_offline", action="replace", exit_code=0,
              stdout=three_with('{"label":"gorse","description":"3 hours ago."}')),
         {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency":
          "description should end with ' ago': 3 hours ago."}),
        ("three: description with a capital",
         dict(case="three_offline", action="replace", exit_code=0,
              stdout=three_with('{"label":"gorse","description":"3 hours Ago"}')),
         {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency":
          "description should end with ' ago': 3 hours Ago"}),
        ("three: invalid UTF-8 inside a description",
         dict(case="three_offline", action="replace", exit_code=0,
              stdout=three_with('{"label":"gorse","description":"3 h\xff ago"}')
              .encode("latin-1")), {}),
        # ---- pick_spec_all_online_agents_emits_all_live
        ("all live: exit code shows stderr",
         dict(case="all_online", action="replace", exit_code=4, stderr="down\n", stdout=live_ok),
         {"pick_spec_all_online_agents_emits_all_live":
          eq(4, 0, "pick-spec should exit 0; stderr=down\n")}),
        ("all live: invalid JSON", dict(case="all_online", action="replace", exit_code=0,
                                        stdout=live_ok + "}"),
         {"pick_spec_all_online_agents_emits_all_live":
          "valid JSON on all-live: " + parse_error(
              "84: syntax error while parsing value - unexpected '}'; expected end of input")}),
        ("all live: wrong kind", dict(case="all_online", action="replace", exit_code=0,
                                      stdout=live_ok.replace('"all-live"', '"pick"')),
         {"pick_spec_all_online_agents_emits_all_live":
          eq('String("pick")', '"all-live"', "every known agent online \u2192 all-live")}),
        ("all live: options null", dict(case="all_online", action="replace", exit_code=0,
                                        stdout='{"kind":"all-live","options":null}'),
         {"pick_spec_all_online_agents_emits_all_live": "options array"}),
        ("all live: two options", dict(case="all_online", action="replace", exit_code=0,
                                       stdout='{"kind":"all-live","options":[{},{}]}'),
         {"pick_spec_all_online_agents_emits_all_live": eq(2, 1)}),
        ("all live: label without prefix",
         dict(case="all_online", action="replace", exit_code=0,
              stdout=live_with('{"label":"gorse","description":"live (pid 1)"}')),
         {"pick_spec_all_online_agents_emits_all_live":
          eq('String("gorse")', '"Fork gorse"', "D-08 prefix convention")}),
        ("all live: description missing", dict(case="all_online", action="replace", exit_code=0,
                                               stdout=live_with('{"label":"Fork gorse"}')),
         {"pick_spec_all_online_agents_emits_all_live":
          "called `Option::unwrap()` on a `None` value"}),
        ("all live: description capitalised",
         dict(case="all_online", action="replace", exit_code=0,
              stdout=live_with('{"label":"Fork gorse","description":"Live (pid 1)"}')),
         {"pick_spec_all_online_agents_emits_all_live": "description: Live (pid 1)"}),
        ("all live: description without space",
         dict(case="all_online", action="replace", exit_code=0,
              stdout=live_with('{"label":"Fork gorse","description":"live(pid 1)"}')),
         {"pick_spec_all_online_agents_emits_all_live": "description: live(pid 1)"}),
        ("all live: body_addendum null",
         dict(case="all_online", action="replace", exit_code=0,
              stdout=live_ok[:-1] + ',"body_addendum":null}'),
         {"pick_spec_all_online_agents_emits_all_live": "D-06: no body_addendum"}),
        ("all live: further members are ignored",
         dict(case="all_online", action="replace", exit_code=0,
              stdout='\n{"kind":"all-live","extra":1,"options":[{"label":"Fork gorse",'
                     '"description":"live (anything","x":[]}]}\r\n'), {}),
        # ---- pick_spec_resolve_invalid_id_returns_error
        ("resolve: error by exit code", dict(case="resolve", action="replace", exit_code=1,
                                             stdout='{"kind":"resolve","error":"bad id"}'),
         {"pick_spec_resolve_invalid_id_returns_error": eq(1, 0)}),
        ("resolve: invalid JSON", dict(case="resolve", action="replace", exit_code=0,
                                       stdout='{"kind":"resolve","error":"bad id"'),
         {"pick_spec_resolve_invalid_id_returns_error":
          "valid JSON on resolve: " + parse_error(
              "35: syntax error while parsing object - unexpected end of input; "
              "expected '}'")}),
        ("resolve: wrong kind", dict(case="resolve", action="replace", exit_code=0,
                                     stdout='{"kind":"pick","error":"bad id"}'),
         {"pick_spec_resolve_invalid_id_returns_error": eq('String("pick")', '"resolve"')}),
        ("resolve: error null", dict(case="resolve", action="replace", exit_code=0,
                                     stdout='{"kind":"resolve","error":null}'),
         {"pick_spec_resolve_invalid_id_returns_error":
          'invalid id should set error field; got Object({"error": Null, "kind": '
          'String("resolve")})'}),
        ("resolve: error missing", dict(case="resolve", action="replace", exit_code=0,
                                        stdout='{"kind":"resolve"}'),
         {"pick_spec_resolve_invalid_id_returns_error":
          'invalid id should set error field; got Object({"kind": String("resolve")})'}),
        ("resolve: empty error text", dict(case="resolve", action="replace", exit_code=0,
                                           stdout='{"kind":"resolve","error":""}'), {}),
    ]


class AgainstFaultyPrograms(E2eCase):
    def test_each_fault_fails_exactly_its_test_with_its_message(self):
        for label, fault, failures in fault_cases():
            with self.subTest(label):
                run = run_golden_live(["--test-threads", "1"], faulty_env(**fault))
                self.assert_report(run, failures)

    def test_a_filter_runs_only_the_faulty_case(self):
        run = run_golden_live(
            ["--test-threads", "1", "pick_spec_resolve"],
            faulty_env("resolve", "replace", exit_code=0, stdout='{"kind":"resolve"}'),
        )
        self.assertEqual(run.leftovers, [])
        self.assertEqual(run.status, 101)
        self.assertEqual(
            normalised(run.stdout),
            "\nrunning 1 test\n"
            "test pick_spec_resolve_invalid_id_returns_error ... FAILED\n"
            "\nfailures:\n\n"
            "---- pick_spec_resolve_invalid_id_returns_error stdout ----\n"
            "\nthread 'pick_spec_resolve_invalid_id_returns_error' (ID) panicked at "
            "tests/golden_live.cc:L:C:\n"
            'invalid id should set error field; got Object({"kind": String("resolve")})\n'
            + BACKTRACE_NOTE
            + "\n\nfailures:\n    pick_spec_resolve_invalid_id_returns_error\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; "
            "13 filtered out; finished in X.XXs\n\n",
        )


def processes_with(marker):
    """The command lines of the live processes whose environment or arguments hold `marker`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                environment = f.read()
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command_line = f.read()
        except OSError:
            continue  # gone meanwhile, or not ours to read
        if marker in environment or marker in command_line:
            found.append(command_line.replace(b"\0", b" ").decode("utf-8", "replace"))
    return found


class UnderKivTimeout(E2eCase):
    """KIV_TIMEOUT: a program under test that never finishes, or that leaves something behind
    holding its output, fails its test after the limit, and nothing it started survives."""

    # Generous: the runs take about the limit plus a second; this only catches a hang.
    BOUND_SECONDS = 60

    def run_marked(self, args, env):
        marker = f"FAULTY_KIV_MARKER={uuid.uuid4().hex}"
        name, value = marker.split("=")
        started = time.monotonic()
        run = run_golden_live(args, {**env, name: value})
        elapsed = time.monotonic() - started
        self.assertLess(elapsed, self.BOUND_SECONDS, "the time limit did not end the run")
        # SIGKILL lands asynchronously; the killed group is given a moment to be gone.
        deadline = time.monotonic() + 30
        while processes_with(marker.encode()) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(processes_with(marker.encode()), [], "processes of the run survived")
        return run

    def test_a_program_that_never_ends_fails_its_test_with_the_output_so_far(self):
        env = faulty_env("list", "hang", stdout="partial\n", stderr=b"still \xff working")
        env["KIV_TIMEOUT"] = "2"
        run = self.run_marked(["--test-threads", "1"], env)
        self.assert_report(run, {
            "golden_list_empty": "failed to run live.sh list: timed out after 2 s\n"
                                 'stdout so far: "partial\\n"\n'
                                 'stderr so far: "still \ufffd working"'})

    def test_a_program_whose_background_child_holds_its_output_fails_after_the_limit(self):
        env = faulty_env("fork_no_context", "orphan", exit_code=1,
                         stderr="NO_CONTEXT:ghost-src\n")
        env["KIV_TIMEOUT"] = "1.5"
        run = self.run_marked(["--test-threads", "2"], env)
        self.assertEqual(run.leftovers, [])
        self.assertEqual(run.status, 101, run.stdout)
        self.assertIn(
            "fork: timed out after 1.5 s\n"
            'stdout so far: ""\n'
            'stderr so far: "NO_CONTEXT:ghost-src\\n"\n', run.stdout)
        self.assertIn("test result: FAILED. 13 passed; 1 failed;", run.stdout)

    def test_a_limit_that_is_not_reached_changes_nothing(self):
        self.assert_report(run_golden_live(["--test-threads", "1"], {"KIV_TIMEOUT": "600"}), {})

    def test_a_malformed_limit_fails_every_test_before_its_program_starts(self):
        for value in ["abc", "0", "-2", "2s", ""]:
            with self.subTest(value=value):
                run = run_golden_live(["--test-threads", "1"], {"KIV_TIMEOUT": value})
                complaint = f"KIV_TIMEOUT is `{value}`, should be a positive number of seconds"
                self.assert_report(run, {name: f"{RUN_MESSAGES[name]}: {complaint}"
                                         for name in NAMES})


if __name__ == "__main__":
    e2e_main.main()
