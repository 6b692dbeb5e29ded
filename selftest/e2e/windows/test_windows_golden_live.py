"""End-to-end tests of the Windows build of golden_live, run under wine as a user runs it.

golden_live.exe runs against the stand-in kiv.exe at its default program path and against
faulty_kiv.exe, which behaves like the stand-in except in the one case it is told to break, so
that exactly that case's test must fail, with its exact message. Thread ids, source positions
and times are blanked out before comparing; everything else is compared whole.

Every run gets a temporary directory of its own, which must be empty again afterwards. Wine puts
its own per-user directory in place of the Linux TMP and TEMP, so the run goes through
with_env.exe, which sets them to the directory's Windows form (Z:\\tmp\\...) before it starts
golden_live.exe.

System error texts are wine's (FormatMessage of its own message table); Windows words them
differently.

Run by ctest with one or more test class names as arguments. When wine is missing the whole
module is skipped and exits with status 77, which ctest reports as a skipped test.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import e2e_env  # noqa: E402
from live_suite import views_of, without_views  # noqa: E402
from live_report import (NAMES, RUN_MESSAGES, byte_list, equality, expected_report,  # noqa: E402
                         golden_exit_code, golden_stdout, in_name_order, normalised)
from test_color import compiled_entry  # noqa: E402

BUILD_DIR = os.environ["GOLDEN_LIVE_BUILD_DIR"]
SOURCE_DIR = os.environ["GOLDEN_LIVE_SOURCE_DIR"]
GOLDEN_LIVE = os.path.join(BUILD_DIR, "tests", "golden_live.exe")
REAL_KIV = os.path.join(SOURCE_DIR, "target", "debug", "kiv.exe")
FAULTY_KIV = os.environ.get("GOLDEN_LIVE_FAULTY_KIV",
                            os.path.join(BUILD_DIR, "selftest", "windows", "faulty_kiv.exe"))
WITH_ENV = os.environ.get("GOLDEN_LIVE_WITH_ENV",
                          os.path.join(BUILD_DIR, "selftest", "windows", "with_env.exe"))
MANY_TESTS = os.path.join(BUILD_DIR, "selftest", "synthetic", "many_tests.exe")
WINE_RUN = os.path.join(SOURCE_DIR, "scripts", "wine-run.sh")
SUITE_SOURCE = os.path.join(SOURCE_DIR, "tests", "golden_live.cc")
WINE = shutil.which("wine")


# An access violation that nobody handles ends a process with this status, read as a signed
# 32-bit number (0xC0000005).
ACCESS_VIOLATION = -1073741819

ESC = b"\x1b"

# The programs of a run, by the names their command lines show ("faulty_kiv.exe" ends in
# "kiv.exe").
OUR_PROGRAMS = ("golden_live.exe", "kiv.exe", "with_env.exe", "many_tests.exe")


def windows_path(path):
    """The path under which wine's programs see a Linux path: drive Z is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def os_error(code, kind, message):
    return f'Os {{ code: {code}, kind: {kind}, message: "{message}" }}'


def processes_with(marker):
    """(pid, command line) of our programs still running with `marker` in their environment
    or command line. Wine's own services may carry the marker too when the run started the
    wine server; they are not ours to judge."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                environment = f.read()
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command_line = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue  # gone meanwhile, or not ours to read
        if marker not in environment and marker.decode() not in command_line:
            continue
        if any(program in command_line.lower() for program in OUR_PROGRAMS):
            found.append((int(pid), command_line))
    return found


def end_processes_with(marker):
    for pid, _ in processes_with(marker):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


class Run:
    def __init__(self, status, stdout, stderr, leftovers, marker, faulty_log):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.leftovers = leftovers
        self.marker = marker
        self.faulty_log = faulty_log

    def details(self):
        """What to show when a check of the run fails, besides what the check compared."""
        return (f"status {self.status}; standard error: {self.stderr!r}; "
                f"faulty_kiv.exe gave up: {self.faulty_log!r}")


def wine_environment(changes):
    """The environment for wine: the test's own without the variables that steer golden_live,
    with `changes` applied (None removes a variable)."""
    env = e2e_env.environ()
    env["NO_COLOR"] = "1"
    # Wine reads the Linux command line and environment in the locale's character set.
    env["LC_ALL"] = "C.UTF-8"
    env.setdefault("WINEDEBUG", "-all")
    # On an unhandled exception wine starts its debugger, whatever the job object says, and
    # the debugger takes seconds to write its trace; without it the process just ends.
    overrides = env.get("WINEDLLOVERRIDES", "")
    env["WINEDLLOVERRIDES"] = "winedbg.exe=d" + (";" + overrides if overrides else "")
    for key, value in (changes or {}).items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


# Wine now and then fails to start a process with ERROR_INTERNAL_ERROR (1359): the new process
# died while wine was setting it up. faulty_kiv.exe, which starts kiv.exe with a plain
# CreateProcessW, meets it too, so it is wine's and says nothing of the program under test.
WINE_START_FAILURE = re.compile(r"code: 1359\b|error 1359\b")
WINE_START_ATTEMPTS = 3


def run_golden_live(*args, **kwargs):
    """run_golden_live_once, run again when wine failed to start one of the run's processes
    (at most WINE_START_ATTEMPTS runs; any other outcome is the run's own)."""
    for attempt in range(1, WINE_START_ATTEMPTS + 1):
        run = run_golden_live_once(*args, **kwargs)
        shown = run.stdout + run.stderr + run.faulty_log
        if attempt == WINE_START_ATTEMPTS or not WINE_START_FAILURE.search(shown):
            return run
        print(f"\nwine failed to start a process (error 1359); running again "
              f"(attempt {attempt + 1} of {WINE_START_ATTEMPTS})", file=sys.stderr)


def run_golden_live_once(args=(), env_changes=None, windows_settings=None, temp_name=None,
                         stdin_bytes=None, strict=False, timeout=120, program=GOLDEN_LIVE):
    """Runs golden_live.exe (or another program of the harness) under wine with a temporary
    directory of its own and reports what is left in that directory afterwards.

    `env_changes` go into the Linux environment, which wine hands on; `windows_settings`
    ("NAME=VALUE", or "NAME" to remove one) are made by with_env.exe inside wine, after wine
    has put its own values in. TMP and TEMP name the run's directory unless a setting says
    otherwise; `temp_name` makes it a directory of that name inside the fresh one. With
    `strict` faulty_kiv.exe checks every run (see faulty_kiv.cc), knowing this run's temporary
    and working directories."""
    base = tempfile.mkdtemp(prefix="golden-live-wine-e2e-")
    marker = uuid.uuid4().hex
    log = tempfile.NamedTemporaryFile(prefix="golden-live-wine-faulty-", suffix=".log",
                                      delete=False)
    log.close()
    try:
        temp = os.path.join(base, temp_name) if temp_name else base
        if temp_name:
            os.mkdir(temp)
        settings = [f"TMP={windows_path(temp)}", f"TEMP={windows_path(temp)}",
                    *(windows_settings or [])]
        if strict:
            settings += ["FAULTY_KIV_STRICT=1", f"FAULTY_KIV_EXPECTED_TEMP={windows_path(temp)}",
                         f"FAULTY_KIV_EXPECTED_CWD={windows_path(os.getcwd())}"]
        env = wine_environment({"FAULTY_KIV_MARKER": marker,
                                "FAULTY_KIV_LOG": windows_path(log.name), **(env_changes or {})})
        command = [WINE_RUN, WITH_ENV, *settings, "--", windows_path(program), *args]
        child = subprocess.Popen(
            command, env=env, stdin=subprocess.PIPE if stdin_bytes is not None
            else subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            stdout, stderr = child.communicate(stdin_bytes, timeout=timeout)
        except subprocess.TimeoutExpired:
            # Wine starts each program as a process of its own, not as a child of this one.
            end_processes_with(marker.encode())
            child.kill()
            try:
                child.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                pass  # something else of the run still holds the pipes; not read any further
            raise AssertionError(f"{program} did not end within {timeout} s: {args}")
        leftovers = os.listdir(temp)
        if temp_name:
            leftovers += [name for name in os.listdir(base) if name != temp_name]
        with open(log.name, encoding="utf-8", errors="replace") as f:
            faulty_log = f.read()
        return Run(child.returncode, stdout.decode("utf-8", "replace"),
                   stderr.decode("utf-8", "replace"), leftovers, marker, faulty_log)
    finally:
        shutil.rmtree(base, ignore_errors=True)
        os.unlink(log.name)


def as_hex(text):
    return (text if isinstance(text, bytes) else text.encode()).hex()


def faulty_env(case, action, stdout=None, stderr=None, exit_code=None):
    env = {
        "KIV_BINARY": windows_path(FAULTY_KIV),
        "FAULTY_KIV_REAL": windows_path(REAL_KIV),
        "FAULTY_KIV_CASE": case,
        "FAULTY_KIV_ACTION": action,
    }
    # In hexadecimal: the Windows environment holds text, and some outputs are no text.
    if stdout is not None:
        env["FAULTY_KIV_STDOUT_HEX"] = as_hex(stdout)
    if stderr is not None:
        env["FAULTY_KIV_STDERR_HEX"] = as_hex(stderr)
    if exit_code is not None:
        env["FAULTY_KIV_EXIT"] = str(exit_code)
    return env


@unittest.skipUnless(WINE, "wine is not installed")
class E2eCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        for path in (GOLDEN_LIVE, REAL_KIV, FAULTY_KIV, WITH_ENV, MANY_TESTS):
            if not os.path.isfile(path):
                self.fail(f"{path} is not built")

    def assert_ended_by_itself(self, run):
        """golden_live.exe ends with 0 or 101. Wine passes on only the low byte of a Windows
        exit status, so a crash reads as the low byte of its exception code (0xC0000005, an
        access violation, as 5)."""
        if run.status not in (0, 101):
            self.fail(f"golden_live.exe ended with status {run.status} (exception code "
                      f"0x??????{run.status:02X} if it crashed) after writing:\n{run.stdout}\n"
                      + run.details())

    def assert_report(self, run, failures, parallel=False):
        """The whole report of a run of all fourteen tests; `parallel` for a run on several
        threads, which must then have at most one failure (the failure sections of several
        would come in the order they finish)."""
        # First: a crash leaves the sandbox homes of the tests it cut short.
        self.assert_ended_by_itself(run)
        self.assertEqual(run.leftovers, [], "sandbox homes were left behind")
        # The failure views are checked whole by FailureViews.
        self.assertLessEqual(set(views_of(run.stdout)), set(failures))
        report = normalised(without_views(run.stdout))
        if parallel:
            self.assertLessEqual(len(failures), 1)
            report = in_name_order(report)
        self.assertEqual(report, expected_report(failures), run.details())
        self.assertEqual(run.status, 101 if failures else 0, run.details())


class AgainstTheStandIn(E2eCase):
    """With no variable set golden_live.exe runs the stand-in at the default program path."""

    def test_all_fourteen_pass_one_at_a_time(self):
        self.assert_report(run_golden_live(["--test-threads", "1"]), {})

    def test_all_fourteen_pass_in_parallel(self):
        self.assert_report(run_golden_live(["--test-threads", "4"]), {}, parallel=True)

    def test_every_run_gets_what_the_suite_promises(self):
        # The strict stand-in checks, in every run: the sandbox environment (HOME,
        # USERPROFILE, MOK_HOME with Windows separators), a sandbox inside the run's own
        # temporary directory, the settings file, the working directory, an empty standard
        # input although golden_live.exe's own has data, and the session record's pid.
        run = run_golden_live(["--test-threads", "2"], faulty_env("none", "replace"),
                              temp_name="temp", stdin_bytes=b"not for the child\n", strict=True)
        self.assertNotIn("STRICT", run.stdout)
        self.assert_report(run, {}, parallel=True)

    def test_a_program_path_with_non_ascii_characters(self):
        with tempfile.TemporaryDirectory(prefix="golden-live-wine-kiv-") as directory:
            program = os.path.join(directory, "\u00fcn\u00ef-\u65e5\u672c", "kiv.exe")
            os.mkdir(os.path.dirname(program))
            shutil.copy(REAL_KIV, program)
            run = run_golden_live(["--test-threads", "2"], {"KIV_BINARY": windows_path(program)})
            self.assert_report(run, {}, parallel=True)

    def test_a_temporary_directory_with_non_ascii_characters(self):
        # Every sandbox home, and so HOME of every run of kiv, lies under it.
        run = run_golden_live(["--test-threads", "2"], temp_name="t\u00e9mp-\u65e5\u672c")
        self.assert_report(run, {}, parallel=True)


class WithBadInput(E2eCase):
    """Programs that cannot be started and temporary directories that cannot be used fail
    every test with its message; golden_live.exe itself neither hangs nor crashes."""

    def assert_every_test_fails(self, run, message):
        self.assert_report(run, {name: message(name) for name in NAMES})

    def test_a_missing_program(self):
        missing = windows_path(os.path.join(SOURCE_DIR, "no-such-kiv.exe"))
        error = os_error(2, "NotFound", "File not found.")
        run = run_golden_live(["--test-threads", "1"], {"KIV_BINARY": missing})
        self.assert_every_test_fails(run, lambda name: f"{RUN_MESSAGES[name]}: {error}")

    def test_a_program_in_a_missing_directory(self):
        missing = windows_path(os.path.join(SOURCE_DIR, "no-such-dir", "kiv.exe"))
        error = os_error(3, "NotFound", "Path not found.")
        run = run_golden_live(["--test-threads", "1"], {"KIV_BINARY": missing})
        self.assert_every_test_fails(run, lambda name: f"{RUN_MESSAGES[name]}: {error}")

    def test_a_program_that_is_no_executable(self):
        with tempfile.TemporaryDirectory(prefix="golden-live-wine-text-") as directory:
            text = os.path.join(directory, "kiv.txt")
            with open(text, "w") as f:
                f.write("echo this is no program\n")
            error = os_error(193, "Uncategorized", "Bad EXE format for %1.")
            run = run_golden_live(["--test-threads", "1"], {"KIV_BINARY": windows_path(text)})
        self.assert_every_test_fails(run, lambda name: f"{RUN_MESSAGES[name]}: {error}")

    def test_an_empty_program_path_is_not_replaced_by_the_default(self):
        error = os_error(87, "InvalidInput", "Invalid parameter.")
        run = run_golden_live(["--test-threads", "1"], windows_settings=["KIV_BINARY="])
        self.assert_every_test_fails(run, lambda name: f"{RUN_MESSAGES[name]}: {error}")

    def test_a_missing_temporary_directory(self):
        with tempfile.TemporaryDirectory(prefix="golden-live-wine-parent-") as parent:
            missing = windows_path(os.path.join(parent, "missing"))
            error = os_error(3, "NotFound", "Path not found.")
            run = run_golden_live(["--test-threads", "1"],
                                  windows_settings=[f"TMP={missing}", f"TEMP={missing}"])
            self.assertEqual(os.listdir(parent), [], "something was created for the sandbox")
        self.assert_every_test_fails(
            run, lambda name: f"called `Result::unwrap()` on an `Err` value: {error}")

    def test_a_temporary_directory_that_is_a_file(self):
        with tempfile.TemporaryDirectory(prefix="golden-live-wine-parent-") as parent:
            file = os.path.join(parent, "file")
            with open(file, "w") as f:
                f.write("a file, not a directory\n")
            error = os_error(3, "NotFound", "Path not found.")
            run = run_golden_live(["--test-threads", "1"], windows_settings=[
                f"TMP={windows_path(file)}", f"TEMP={windows_path(file)}"])
            self.assertEqual(os.listdir(parent), ["file"])
        self.assert_every_test_fails(
            run, lambda name: f"called `Result::unwrap()` on an `Err` value: {error}")


def fault_cases():
    """{group: [(label, faulty_env arguments, {failing test: message})]}, one or more cases
    per check."""
    list_code = golden_exit_code("list_empty")
    list_out = golden_stdout("list_empty")
    pulse_code = golden_exit_code("pulse_wait_too_short")
    exists_code = golden_exit_code("psyche_download_exists")
    hint = "No online live agents. Pass --all to include offline."
    eq = equality
    live_ok = '{"kind":"all-live","options":[{"label":"Fork gorse","description":"live (pid 1)"}]}'

    return {"exit codes": [
        ("list: wrong exit code", dict(case="list", action="exit-code", exit_code=list_code + 7),
         {"golden_list_empty": eq(list_code + 7, list_code, "exit code mismatch for list_empty")}),
        ("unknown: wrong exit code", dict(case="unknown_cmd", action="exit-code", exit_code=1),
         {"golden_unknown_cmd": eq(1, 2, "unknown subcommand should exit 2 (clap error)")}),
        ("pulse: wrong exit code",
         dict(case="pulse_wait", action="exit-code", exit_code=pulse_code + 1),
         {"golden_pulse_wait_too_short":
          eq(pulse_code + 1, pulse_code, "exit code mismatch for pulse_wait_too_short")}),
        ("fork invalid: accepted", dict(case="fork_invalid_src", action="replace", exit_code=0),
         {"fork_invalid_src_id_rejected": eq(0, 1)}),
        ("download exists: a negative exit code",
         dict(case="download_exists", action="exit-code", exit_code=-2),
         {"golden_psyche_download_exists":
          eq(-2, exists_code, "exit code mismatch for psyche_download_exists")}),
    ], "standard output": [
        ("list: extra output", dict(case="list", action="append", stdout="extra\n"),
         {"golden_list_empty": eq(byte_list(list_out + b"extra\n"), byte_list(list_out))}),
        ("list: Windows line ends", dict(case="list", action="rewrite",
                                         stdout=list_out.replace(b"\n", b"\r\n"), stderr=hint),
         {"golden_list_empty": eq(byte_list(list_out.replace(b"\n", b"\r\n")),
                                  byte_list(list_out))}),
    ], "markers": [
        ("list: hint cut short", dict(case="list", action="rewrite", stdout=list_out,
                                      stderr="No online live agents.\n"),
         {"golden_list_empty":
          "list_empty stderr should contain the D-10 hint, got: No online live agents.\n"}),
        ("list: hint inside invalid UTF-8", dict(case="list", action="rewrite", stdout=list_out,
                                                 stderr=b"\xff" + hint.encode() + b"\xfe\n"),
         {}),
        ("unknown: name missing", dict(case="unknown_cmd", action="replace", exit_code=2,
                                       stderr="error: unrecognized subcommand\n"),
         {"golden_unknown_cmd": "unknown_cmd stderr should mention 'foobar', got: "
                                "error: unrecognized subcommand\n"}),
        ("download none: fork's marker form",
         dict(case="download_none", action="rewrite", stderr="NO_CONTEXT:testid\n"),
         {"golden_psyche_download_none": "psyche_download_none stderr should contain "
                                         "'NO-CONTEXT:testid', got: NO_CONTEXT:testid\n"}),
        ("download none: marker split by invalid UTF-8",
         dict(case="download_none", action="rewrite", stderr=b"NO-CONTEXT:\xfftestid\r\n"),
         {"golden_psyche_download_none": "psyche_download_none stderr should contain "
                                         "'NO-CONTEXT:testid', got: NO-CONTEXT:\ufffdtestid\r\n"}),
        ("fork no context: download's marker form",
         dict(case="fork_no_context", action="replace", exit_code=1,
              stderr="NO-CONTEXT:ghost-src\n"),
         {"fork_no_context_exits_1": "fork_no_context stderr should contain "
                                     "'NO_CONTEXT:ghost-src', got: NO-CONTEXT:ghost-src\n"}),
        ("download exists: content on standard error",
         dict(case="download_exists", action="rewrite", stdout="", stderr="test context"),
         {"golden_psyche_download_exists":
          "psyche_download_exists stdout should contain 'test context', got: "}),
    ], "pick-spec": [
        ("zero: exit code shows stderr",
         dict(case="zero_agents", action="replace", exit_code=3, stderr="boom\r\n"),
         {"pick_spec_zero_agents_emits_prompt_new":
          eq(3, 0, "pick-spec should exit 0; stderr=boom\r\n")}),
        ("three: registry order", dict(case="three_offline", action="replace", exit_code=0,
                                       stdout='{"kind":"pick","options":[{"label":"deployah"},'
                                              '{"label":"gorse"},{"label":"todlando"}]}'),
         {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency":
          eq('String("deployah")', '"gorse"')}),
        ("all live: body_addendum null",
         dict(case="all_online", action="replace", exit_code=0,
              stdout=live_ok[:-1] + ',"body_addendum":null}\r\n'),
         {"pick_spec_all_online_agents_emits_all_live": "D-06: no body_addendum"}),
        ("all live: description capitalised",
         dict(case="all_online", action="replace", exit_code=0,
              stdout=live_ok.replace('"live (', '"Live (')),
         {"pick_spec_all_online_agents_emits_all_live": "description: Live (pid 1)"}),
        ("resolve: error null", dict(case="resolve", action="replace", exit_code=0,
                                     stdout='{"kind":"resolve","error":null}'),
         {"pick_spec_resolve_invalid_id_returns_error":
          'invalid id should set error field; got Object({"error": Null, "kind": '
          'String("resolve")})'}),
    ], "crash and flood": [
        ("one: an access violation", dict(case="one_offline", action="crash",
                                          stdout='{"kind":"auto","id":"gorse"}'),
         {"pick_spec_one_offline_agent_emits_auto": eq(ACCESS_VIOLATION, 0)}),
        ("zero: a flood on standard error first", dict(case="zero_agents", action="flood"), {}),
        ("list: a flood on standard error first", dict(case="list", action="flood"), {}),
    ]}


class AgainstFaultyPrograms(E2eCase):
    """Each fault fails exactly the test of its case, with that test's message."""

    def assert_faults(self, group):
        for label, fault, failures in fault_cases()[group]:
            with self.subTest(label):
                run = run_golden_live(["--test-threads", "4"], faulty_env(**fault))
                self.assert_report(run, failures, parallel=True)

    def test_exit_codes(self):
        self.assert_faults("exit codes")

    def test_standard_output(self):
        self.assert_faults("standard output")

    def test_markers_on_standard_error(self):
        self.assert_faults("markers")

    def test_pick_spec_responses(self):
        self.assert_faults("pick-spec")

    def test_a_crash_and_a_flood(self):
        self.assert_faults("crash and flood")

    def test_a_filter_runs_only_the_faulty_case(self):
        run = run_golden_live(
            ["--test-threads", "1", "pick_spec_resolve"],
            faulty_env("resolve", "replace", exit_code=0, stdout='{"kind":"resolve"}'),
        )
        self.assertEqual(run.leftovers, [])
        self.assertEqual(run.status, 101)
        self.assertEqual(normalised(without_views(run.stdout)), expected_report(
            {"pick_spec_resolve_invalid_id_returns_error":
             'invalid id should set error field; got Object({"kind": String("resolve")})'},
            names=["pick_spec_resolve_invalid_id_returns_error"], filtered_out=13))


class UnderKivTimeout(E2eCase):
    """KIV_TIMEOUT: a program under test that never finishes, or that leaves something behind
    holding its output, fails its test after the limit, and nothing it started survives."""

    def assert_nothing_survives(self, run):
        # The job's processes end asynchronously; they are given a moment to be gone.
        deadline = time.monotonic() + 30
        while processes_with(run.marker.encode()) and time.monotonic() < deadline:
            time.sleep(0.1)
        survivors = processes_with(run.marker.encode())
        end_processes_with(run.marker.encode())
        self.assertEqual(survivors, [], "processes of the run survived")

    def test_a_program_that_never_ends_fails_its_test_with_the_output_so_far(self):
        env = faulty_env("list", "hang", stdout="partial\n", stderr=b"still \xff working")
        env["KIV_TIMEOUT"] = "2"
        run = run_golden_live(["--test-threads", "1"], env)
        self.assert_nothing_survives(run)
        self.assert_report(run, {
            "golden_list_empty": "failed to run live.sh list: timed out after 2 s\n"
                                 'stdout so far: "partial\\n"\n'
                                 'stderr so far: "still \ufffd working"'})

    def test_a_program_whose_child_holds_its_output_fails_after_the_limit(self):
        env = faulty_env("fork_no_context", "orphan", exit_code=1,
                         stderr="NO_CONTEXT:ghost-src\n")
        env["KIV_TIMEOUT"] = "1.5"
        run = run_golden_live(["--test-threads", "2"], env)
        self.assert_nothing_survives(run)
        self.assert_report(run, {
            "fork_no_context_exits_1": "fork: timed out after 1.5 s\n"
                                       'stdout so far: ""\n'
                                       'stderr so far: "NO_CONTEXT:ghost-src\\n"'},
            parallel=True)

    def test_a_limit_that_is_not_reached_changes_nothing(self):
        run = run_golden_live(["--test-threads", "2"], {"KIV_TIMEOUT": "600"})
        self.assert_report(run, {}, parallel=True)

    def test_a_malformed_limit_fails_every_test_before_its_program_starts(self):
        for value in ["abc", "0", "-2", "2s", ""]:
            with self.subTest(value=value):
                # Set inside wine: an empty value is a value there too.
                run = run_golden_live(["--test-threads", "1"],
                                      windows_settings=[f"KIV_TIMEOUT={value}"])
                complaint = f"KIV_TIMEOUT is `{value}`, should be a positive number of seconds"
                self.assert_report(run, {name: f"{RUN_MESSAGES[name]}: {complaint}"
                                         for name in NAMES})


def test_spans():
    """(name, line, start column, end column) of each test's name in the suite's source."""
    spans = {}
    with open(SUITE_SOURCE, encoding="utf-8") as f:
        for number, line in enumerate(f, start=1):
            found = re.match(r"void ([a-z_][a-z0-9_]*)\(", line)
            if found:
                spans[found.group(1)] = (number, 6, 6 + len(found.group(1)))
    return spans


def unstable(args):
    return ["-Z", "unstable-options", *args]


class Listing(E2eCase):
    def test_json_listing_names_the_source_with_windows_separators(self):
        run = run_golden_live(unstable(["--list", "--format", "json"]),
                              {"RUSTC_BOOTSTRAP": "1"})
        self.assertEqual(run.leftovers, [])
        self.assertEqual(run.status, 0, run.details())
        spans = test_spans()
        expected = '{ "type": "suite", "event": "discovery" }\n'
        for name in NAMES:
            line, start, end = spans[name]
            expected += (
                f'{{ "type": "test", "event": "discovered", "name": "{name}", "ignore": false, '
                f'"ignore_message": "", "source_path": "tests\\\\golden_live.cc", '
                f'"start_line": {line}, "start_col": {start}, "end_line": {line}, '
                f'"end_col": {end} }}\n')
        expected += ('{ "type": "suite", "event": "completed", "tests": 14, "benchmarks": 0, '
                     '"total": 14, "ignored": 0 }\n')
        self.assertEqual(run.stdout, expected)

    def test_json_needs_the_unstable_gate(self):
        run = run_golden_live(unstable(["--list", "--format", "json"]))
        self.assertEqual(run.leftovers, [])
        self.assertEqual(run.status, 101)
        self.assertEqual(run.stdout, "")
        self.assertEqual(run.stderr,
                         "error: the option `Z` is only accepted on the nightly compiler\n")

    def test_pretty_listing(self):
        run = run_golden_live(["--list"])
        self.assertEqual(run.leftovers, [])
        self.assertEqual(run.status, 0, run.details())
        self.assertEqual(run.stdout, "".join(f"{name}: test\n" for name in NAMES) +
                         "\n14 tests, 0 benchmarks\n")


XTERM_256COLOR = next((path for path in (f"{directory}/x/xterm-256color" for directory in
                                          ("/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"))
                       if os.path.isfile(path)), None)


class Colour(E2eCase):
    """Colour with redirected output: the console terminal adds nothing, a terminfo entry
    named by TERM gives its own sequences."""

    ARGS = ["--test-threads", "1", "--exact", "golden_list_empty"]

    def setUp(self):
        super().setUp()
        self.directory = tempfile.mkdtemp(prefix="golden-live-wine-colour-")
        self.addCleanup(shutil.rmtree, self.directory, ignore_errors=True)

    def run_coloured(self, args, env_changes):
        # No terminal variables unless the case sets them, and colour not switched off.
        env = {"TERM": None, "TERMINFO": None, "TERMINFO_DIRS": None, "MSYSCON": None,
               "NO_COLOR": None, **env_changes}
        run = run_golden_live(args, env)
        self.assertEqual(run.leftovers, [])
        self.assertEqual(run.status, 0, run.details())
        return run.stdout.encode("utf-8")

    def empty_terminfo(self):
        """An empty terminfo directory, for TERMINFO and TERMINFO_DIRS. The latter is split
        at colons, so the path goes without its drive letter: the current drive is Z."""
        empty = os.path.join(self.directory, "empty-terminfo")
        os.makedirs(empty, exist_ok=True)
        return windows_path(empty)[2:]

    def test_always_without_term_writes_no_escapes(self):
        output = self.run_coloured(["--color", "always", *self.ARGS], {})
        self.assertIn(b"test golden_list_empty ... ok\n", output)
        self.assertNotIn(ESC, output)

    def test_auto_does_not_colour_redirected_output(self):
        output = self.run_coloured(["--color", "auto", *self.ARGS], {"TERM": "xterm"})
        self.assertIn(b"test golden_list_empty ... ok\n", output)
        self.assertNotIn(ESC, output)

    @unittest.skipUnless(shutil.which("tput"), "ncurses-bin not installed")
    @unittest.skipUnless(XTERM_256COLOR, "no xterm-256color terminfo entry")
    def test_always_with_an_entry_in_terminfo_gives_its_sequences(self):
        # A copy of the build machine's entry, found through TERMINFO as a Windows path; tput
        # spells out what the entry says for green and the reset.
        terminfo = os.path.join(self.directory, "terminfo")
        os.makedirs(os.path.join(terminfo, "x"))
        shutil.copy(XTERM_256COLOR, os.path.join(terminfo, "x"))
        tput = {**e2e_env.environ(), "TERMINFO": terminfo}
        green = subprocess.run(["tput", "-T", "xterm-256color", "setaf", "2"], env=tput,
                               stdout=subprocess.PIPE, check=True).stdout
        reset = subprocess.run(["tput", "-T", "xterm-256color", "sgr0"], env=tput,
                               stdout=subprocess.PIPE, check=True).stdout
        output = self.run_coloured(["--color", "always", *self.ARGS],
                                   {"TERM": "xterm-256color", "TERMINFO": windows_path(terminfo)})
        self.assertIn(b"test golden_list_empty ... " + green + b"ok" + reset + b"\n", output)
        self.assertIn(b"test result: " + green + b"ok" + reset + b". 1 passed;", output)

    def test_always_with_an_entry_of_our_own_gives_its_sequences(self):
        directory = os.path.join(self.directory, "terminfo", "t")
        os.makedirs(directory)
        with open(os.path.join(directory, "testterm"), "wb") as f:
            f.write(compiled_entry("testterm", colors=8,
                                   strings={39: b"<reset>", 359: b"<fg%p1%d>",
                                            360: b"<bg%p1%d>"}))
        output = self.run_coloured(
            ["--color", "always", *self.ARGS],
            {"TERM": "testterm", "TERMINFO": windows_path(os.path.dirname(directory))})
        self.assertIn(b"test golden_list_empty ... <fg2>ok<reset>\n", output)
        self.assertIn(b"test result: <fg2>ok<reset>. 1 passed;", output)

    def test_always_with_an_unknown_term_under_mintty_uses_the_built_in_entry(self):
        empty = self.empty_terminfo()
        output = self.run_coloured(["--color", "always", *self.ARGS],
                                   {"TERM": "nonexistent", "MSYSCON": "mintty.exe",
                                    "TERMINFO": empty, "TERMINFO_DIRS": empty})
        self.assertIn(b"test golden_list_empty ... \x1b[32mok\x1b[0m\n", output)
        self.assertIn(b"test result: \x1b[32mok\x1b[0m. 1 passed;", output)

    def test_always_with_an_unknown_term_without_mintty_writes_no_escapes(self):
        empty = self.empty_terminfo()
        output = self.run_coloured(["--color", "always", *self.ARGS],
                                   {"TERM": "nonexistent", "TERMINFO": empty,
                                    "TERMINFO_DIRS": empty})
        self.assertIn(b"test golden_list_empty ... ok\n", output)
        self.assertNotIn(ESC, output)


class ManyTestThreads(E2eCase):
    """Every test runs on a thread of its own, so a long run starts and ends thousands of
    threads, each with the harness's per-thread state."""

    COUNT = 3000

    # Thread-local objects with destructors were once destroyed, now and then, after the
    # MinGW-w64 runtime had freed their thread's storage (a heap corruption about once in a
    # thousand thread ends, so that three thousand threads met it every time); the harness keeps
    # none in its threads any more, and this run holds it to that.
    def test_a_run_of_thousands_of_tests_ends_by_itself(self):
        # Well over the time the run takes, a minute at most on a slow machine.
        run = run_golden_live(["--test-threads", "4"], {"SYNTHETIC_TEST_COUNT": str(self.COUNT)},
                              program=MANY_TESTS, timeout=180)
        self.assert_ended_by_itself(run)
        self.assertEqual(run.leftovers, [])
        self.assertEqual(run.status, 0, run.details())
        self.assertEqual(normalised(run.stdout).split("\n")[-3],
                         f"test result: ok. {self.COUNT} passed; 0 failed; 0 ignored; 0 measured; "
                         "0 filtered out; finished in X.XXs")


def main():
    program = unittest.main(exit=False, verbosity=2)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(77)  # the whole module was skipped: ctest shows the test as skipped
    sys.exit(0)



LIST_HINT = "No online live agents. Pass --all to include offline.\n"


class FailureViews(E2eCase):
    """What a test prints before its report when kiv's exit code or standard output is not
    what it expects: the same text and escaping as on POSIX, with Windows paths and the
    accept command written for cmd."""

    def view_of(self, name, run):
        self.assert_ended_by_itself(run)
        self.assertEqual(run.leftovers, [])
        self.assertEqual(run.status, 101, run.details())
        views = views_of(run.stdout)
        self.assertIn(name, views, run.stdout)
        return views[name]

    def ran(self, args, working_dir="golden_live's own (none set for this run)"):
        return (f"  command: kiv live {args}\n"
                f"  program: {windows_path(FAULTY_KIV)}\n"
                f"  working directory: {working_dir}\n")

    def accept(self):
        return ("to accept kiv's new output as this test's golden files (then review them with "
                "`git diff tests/golden/live`), run:\n"
                f"  cmd /C \"set GOLDEN_LIVE_UPDATE=1&& {windows_path(GOLDEN_LIVE)} --exact "
                "golden_list_empty\"\n")

    def test_a_changed_line_and_a_line_end(self):
        run = run_golden_live(["--test-threads", "1", "--exact", "golden_list_empty"],
                              faulty_env("list", "rewrite", stdout=b"AGENT\tSTATUS\tPID\r\nextra",
                                         stderr=LIST_HINT))
        self.assertEqual(self.view_of("golden_list_empty", run),
                         "kiv's standard output differs from its golden file "
                         "tests/golden/live/list_empty.stdout\n" + self.ran("list") +
                         "- tests/golden/live/list_empty.stdout: 16 bytes, 1 line\n"
                         "+ kiv's standard output: 23 bytes, 2 lines\n"
                         "@@ -1 +1,2 @@\n"
                         "1   - AGENT\\tSTATE\\tPID\n"
                         "  1 + AGENT\\tSTATUS\\tPID\\r\n"
                         "  2 + extra\n"
                         "    \\ kiv's standard output ends here, without a line end\n"
                         + self.accept())

    def test_output_that_is_not_text(self):
        run = run_golden_live(["--test-threads", "1", "--exact", "golden_list_empty"],
                              faulty_env("list", "rewrite", stdout=b"AGENT\x00STATE\tPID\n",
                                         stderr=LIST_HINT))
        self.assertEqual(self.view_of("golden_list_empty", run),
                         "kiv's standard output differs from its golden file "
                         "tests/golden/live/list_empty.stdout\n" + self.ran("list") +
                         "- tests/golden/live/list_empty.stdout: 16 bytes\n"
                         "+ kiv's standard output: 16 bytes, not text (holds a NUL byte)\n"
                         "first difference at byte 5 (0x5)\n"
                         "- 00000000  41 47 45 4e 54 09 53 54 41 54 45 09 50 49 44 0a  "
                         "|AGENT.STATE.PID.|\n"
                         "+ 00000000  41 47 45 4e 54 00 53 54 41 54 45 09 50 49 44 0a  "
                         "|AGENT.STATE.PID.|\n"
                         "                           ^^\n" + self.accept())

    def test_a_wrong_exit_code_with_a_message(self):
        code = golden_exit_code("list_empty")
        stderr = b"error: cannot read the registry\r\ncaused by: \x1b[31mdenied\xff\r\n"
        run = run_golden_live(["--test-threads", "1", "--exact", "golden_list_empty"],
                              faulty_env("list", "replace", exit_code=code + 3, stdout="",
                                         stderr=stderr))
        self.assertEqual(self.view_of("golden_list_empty", run),
                         f"kiv exited with code {code + 3}, but this test expects exit code "
                         f"{code} (tests/golden/live/list_empty.exitcode)\n" + self.ran("list") +
                         f"kiv's standard error ({len(stderr)} bytes):\n"
                         "  | error: cannot read the registry\\r\n"
                         "  | caused by: \\x1b[31mdenied\\xff\\r\n"
                         "kiv's standard output: empty\n" + self.accept())

    def test_an_access_violation(self):
        run = run_golden_live(["--test-threads", "1", "--exact",
                               "pick_spec_one_offline_agent_emits_auto"],
                              faulty_env("one_offline", "crash"))
        view = self.view_of("pick_spec_one_offline_agent_emits_auto", run)
        self.assertTrue(view.startswith(
            "kiv ended with status 0xC0000005 (an access violation), but this test expects "
            "exit code 0\n" + self.ran("pick-spec", "<sandbox home>\\repo")), view)

if __name__ == "__main__":
    main()
