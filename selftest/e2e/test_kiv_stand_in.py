"""The stand-in kiv does what kiv/README.md says, run as built at target/debug/kiv.

Each case makes a sandbox home of its own (HOME, USERPROFILE and MOK_HOME point into it, as
golden_live sets them) with a project directory `repo` to run in, lays out the files it needs,
and compares the exit status, standard output and standard error exactly.
"""

import datetime
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import e2e_env
import e2e_main

SOURCE_DIR = os.environ["GOLDEN_LIVE_SOURCE_DIR"]
KIV = os.path.join(SOURCE_DIR, "target", "debug", "kiv")

# Far above any pid_max, so it never names a running process.
DEAD_PID = 99999999
HEADER = "AGENT\tSTATE\tPID\n"


def stamp(seconds_ago):
    moment = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(
        seconds=seconds_ago)
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def registry(*agents, last_used="gorse"):
    """The project's agent registry, version 2, with (id, last_active or None) entries."""
    ids = []
    for agent_id, last_active in agents:
        entry = {"id": agent_id}
        if last_active is not None:
            entry["last_active"] = last_active
        ids.append(entry)
    return json.dumps({"version": 2, "ids": ids, "last_used": last_used},
                      separators=(",", ":"))


class Sandbox:
    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="kiv-stand-in-")
        self.mok = os.path.join(self.home, ".mok")
        self.repo = os.path.join(self.home, "repo")
        os.mkdir(self.repo)

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def write(self, relative, content):
        path = os.path.join(self.home, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content.encode() if isinstance(content, str) else content)
        return path

    def read(self, relative):
        with open(os.path.join(self.home, relative), "rb") as f:
            return f.read()

    def exists(self, relative):
        return os.path.lexists(os.path.join(self.home, relative))

    def context(self, agent_id, content):
        return self.write(f".mok/psyches/tracked/agents/{agent_id}/live_context.md", content)

    def session(self, agent_id, pid, state="live", ready=True):
        directory = f".mok/kivery/{agent_id}"
        os.makedirs(os.path.join(self.home, directory), exist_ok=True)
        if ready:
            self.write(f"{directory}/ready", "")
        self.write(f"{directory}/info.json",
                   json.dumps({"kiv_id": agent_id, "pid": pid, "state": state}))

    def registry(self, text):
        self.write("repo/.claude/LIVE_AGENT_IDS.json", text)

    def environment(self, mok_home=True, home=True):
        env = e2e_env.environ()
        env.update(HOME=self.home, USERPROFILE=self.home)
        if not home:
            env.pop("HOME")
        if mok_home:
            env["MOK_HOME"] = self.mok
        else:
            env.pop("MOK_HOME", None)
        return env

    def start(self, *args):
        return subprocess.Popen([KIV, "live", *args], cwd=self.repo, env=self.environment(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def run(self, *args, mok_home=True, home=True):
        completed = subprocess.run([KIV, "live", *args], cwd=self.repo,
                                   env=self.environment(mok_home, home), stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True, timeout=60)
        return completed.returncode, completed.stdout, completed.stderr


class StandInCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        if not os.access(KIV, os.X_OK):
            self.fail(f"{KIV} is not built")
        self.sandbox = Sandbox()
        self.addCleanup(self.sandbox.remove)

    def fresh(self):
        """Another sandbox, for one row of a table."""
        sandbox = Sandbox()
        self.addCleanup(sandbox.remove)
        return sandbox


class Fork(StandInCase):
    def test_a_fork_copies_the_context_and_adds_the_new_agent_to_the_registry(self):
        where = "agent registry .claude/LIVE_AGENT_IDS.json"
        cases = [
            ("no registry yet", None, ""),
            ("a registry with agents",
             registry(("gorse", "2026-05-10T14:00:00Z"), ("deployah", None)), ""),
            # Only the new agent is added: what the reader skips or does not know stays.
            ("a registry with more than the reader takes",
             '{"version":2,"ids":[{"id":"gorse","last_active":"2026-05-10T14:00:00Z","note":1},'
             '{"id":"../up"},{"id":"gorse"},{"id":"deployah","last_active":7}],'
             '"last_used":"gorse","owner":"team"}',
             f'warning: {where}: skipping invalid agent id "../up": it contains a path '
             f'separator\nwarning: {where}: skipping repeated agent id "gorse"\n'),
        ]
        for label, existing, warnings in cases:
            with self.subTest(label):
                sandbox = self.fresh()
                sandbox.context("alpha", b"saved \xff context\n")
                if existing is not None:
                    sandbox.registry(existing)
                before = stamp(0)
                result = sandbox.run("fork", "alpha", "beta")
                after = stamp(0)
                self.assertEqual(result, (0, "FORKED:alpha->beta\n", warnings))
                self.assertEqual(sandbox.read(".mok/psyches/tracked/agents/beta/live_context.md"),
                                 b"saved \xff context\n")
                self.assertEqual(sandbox.read(".mok/psyches/tracked/agents/alpha/live_context.md"),
                                 b"saved \xff context\n")
                text = sandbox.read("repo/.claude/LIVE_AGENT_IDS.json").decode()
                written = json.loads(text)["ids"][-1]["last_active"]
                self.assertTrue(before <= written <= after, (before, written, after))
                expected = json.loads(existing or '{"version":2,"ids":[]}')
                expected["ids"].append({"id": "beta", "last_active": written})
                expected["last_used"] = "beta"
                self.assertEqual(text, json.dumps(expected, separators=(",", ":")))
                # Nothing staged is left beside the files written.
                self.assertEqual(os.listdir(os.path.join(sandbox.repo, ".claude")),
                                 ["LIVE_AGENT_IDS.json"])
                beta = os.path.join(sandbox.mok, "psyches", "tracked", "agents", "beta")
                self.assertEqual(os.listdir(beta), ["live_context.md"])

    def test_a_project_whose_registry_cannot_be_used_is_not_forked_into(self):
        self.sandbox.context("alpha", "a")
        self.sandbox.registry('{"version":3,"ids":[]}')
        self.assertEqual(self.sandbox.run("fork", "alpha", "beta"), (1, "", (
            "warning: agent registry .claude/LIVE_AGENT_IDS.json is not version 2; ignoring it\n"
            "error: not forking into a project whose agent registry is unreadable\n")))
        self.assertEqual(self.sandbox.read("repo/.claude/LIVE_AGENT_IDS.json"),
                         b'{"version":3,"ids":[]}')
        self.assertFalse(self.sandbox.exists(".mok/psyches/tracked/agents/beta"))

    def test_a_fork_that_cannot_be_made_says_why(self):
        cases = [
            ("../etc/passwd", "new", "INVALID_SRC:../etc/passwd (it contains a path separator)\n"),
            ("alpha", ".new", "INVALID_NEW:.new (it begins with '.')\n"),
            ("ghost", "new", "NO_CONTEXT:ghost\n"),
            ("alpha", "alpha", "NEW_EXISTS:alpha\n"),
            ("alpha", "taken", "NEW_EXISTS:taken\n"),  # a context of its own
            ("alpha", "gorse", "NEW_EXISTS:gorse\n"),  # known to the project
        ]
        for source, new, message in cases:
            with self.subTest(source=source, new=new):
                sandbox = self.fresh()
                sandbox.context("alpha", "a")
                sandbox.context("taken", "t")
                sandbox.registry(registry(("gorse", None)))
                self.assertEqual(sandbox.run("fork", source, new), (1, "", message))
                self.assertEqual(sandbox.read("repo/.claude/LIVE_AGENT_IDS.json").decode(),
                                 registry(("gorse", None)))


class Psyches(StandInCase):
    def test_clear_psyche_removes_the_saved_context(self):
        self.sandbox.context("testid", "test context")
        self.sandbox.context("other", "kept")
        self.assertEqual(self.sandbox.run("clear-psyche", "testid"), (0, "CLEARED:testid\n", ""))
        self.assertFalse(self.sandbox.exists(".mok/psyches/tracked/agents/testid"))
        self.assertEqual(self.sandbox.read(".mok/psyches/tracked/agents/other/live_context.md"),
                         b"kept")
        # Cleared already: nothing to clear is no error.
        self.assertEqual(self.sandbox.run("clear-psyche", "testid"),
                         (0, "", "NO-CONTEXT:testid (nothing to clear)\n"))

    def test_list_psyches_lists_each_saved_context_by_id_with_its_size(self):
        self.sandbox.context("zeta", "abc")
        self.sandbox.context("alpha", "test context")
        self.sandbox.context("Beta_1.x-y", "")
        os.makedirs(os.path.join(self.sandbox.mok, "psyches/tracked/agents/no-context"))
        self.sandbox.context(".hidden", "not an agent id")
        self.assertEqual(self.sandbox.run("list-psyches"),
                         (0, "Beta_1.x-y\t0 bytes\nalpha\t12 bytes\nzeta\t3 bytes\n", ""))

    def test_psyche_download_prints_the_context_bytes(self):
        self.sandbox.context("testid", b"line\r\n\xfe")
        completed = subprocess.run([KIV, "live", "psyche-download", "testid"],
                                   cwd=self.sandbox.repo, env=self.sandbox.environment(),
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                         (0, b"line\r\n\xfe", b""))

    def test_agent_ids_are_plain_names_of_at_most_128_bytes(self):
        longest = "a" * 128
        cases = [
            (longest, 1, "", f"NO-CONTEXT:{longest}\n"),
            ("a.b_c-D9", 1, "", "NO-CONTEXT:a.b_c-D9\n"),
            (longest + "a", 1, "", f"INVALID_ID:{longest}a (it is longer than 128 characters)\n"),
            ("", 1, "", "INVALID_ID: (it is empty)\n"),
            ("..", 1, "", "INVALID_ID:.. (it names a directory step, not an agent)\n"),
            (".x", 1, "", "INVALID_ID:.x (it begins with '.')\n"),
            ("a/b", 1, "", "INVALID_ID:a/b (it contains a path separator)\n"),
            ("a\\b", 1, "", "INVALID_ID:a\\b (it contains a path separator)\n"),
            ("a b", 1, "", "INVALID_ID:a b (it may contain only letters, digits, '.', '_' and "
                           "'-')\n"),
        ]
        for agent_id, status, stdout, stderr in cases:
            with self.subTest(agent_id=agent_id):
                self.assertEqual(self.sandbox.run("psyche-download", agent_id),
                                 (status, stdout, stderr))
        self.assertEqual(self.sandbox.run("clear-psyche", ".x"),
                         (1, "", "INVALID_ID:.x (it begins with '.')\n"))

    def test_the_state_directory_is_dot_mok_in_the_home_without_mok_home(self):
        self.sandbox.context("testid", "from the home")
        for home in (True, False):  # HOME, else USERPROFILE
            with self.subTest(home=home):
                self.assertEqual(
                    self.sandbox.run("psyche-download", "testid", mok_home=False, home=home),
                    (0, "from the home", ""))


class Sessions(StandInCase):
    def lay_out_sessions(self, sandbox):
        """gorse online (this process), deployah with a dead process, kale not ready, moss not
        live, and todlando known to the project without a session."""
        sandbox.session("gorse", os.getpid())
        sandbox.session("deployah", DEAD_PID)
        sandbox.session("kale", os.getpid(), ready=False)
        sandbox.session("moss", os.getpid(), state="stopped")
        sandbox.registry(registry(("todlando", None), ("gorse", None)))

    def test_list_shows_online_sessions_and_with_all_the_rest(self):
        self.lay_out_sessions(self.sandbox)
        pid = os.getpid()
        self.assertEqual(self.sandbox.run("list"), (0, f"{HEADER}gorse\tonline\t{pid}\n", ""))
        self.assertEqual(self.sandbox.run("list", "--all"),
                         (0, f"{HEADER}deployah\toffline\t-\ngorse\tonline\t{pid}\n"
                             "kale\toffline\t-\nmoss\toffline\t-\ntodlando\toffline\t-\n", ""))

    def test_list_with_nothing_to_list_says_so(self):
        self.assertEqual(self.sandbox.run("list"),
                         (0, HEADER, "No online live agents. Pass --all to include offline.\n"))
        self.assertEqual(self.sandbox.run("list", "--all"), (0, HEADER, "No live agents.\n"))
        self.sandbox.session("deployah", DEAD_PID)
        self.assertEqual(self.sandbox.run("list"),
                         (0, HEADER, "No online live agents. Pass --all to include offline.\n"))

    def test_pulse_wait_reports_the_first_online_agents_next_pulse(self):
        self.lay_out_sessions(self.sandbox)
        pulse = self.sandbox.write(".mok/kivery/gorse/pulse", "")
        child = self.sandbox.start("pulse-wait", "60")
        try:
            # The pulse changes until kiv has seen it: kiv takes its first reading when it
            # starts, so one change could come before that reading and go unseen.
            bound = time.monotonic() + 30
            beat = os.stat(pulse).st_mtime_ns
            while child.poll() is None and time.monotonic() < bound:
                time.sleep(0.3)
                beat += 1_000_000_000
                os.utime(pulse, ns=(beat, beat))
            stdout, stderr = child.communicate(timeout=30)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        self.assertEqual((child.returncode, stdout, stderr), (0, "PULSE:gorse\n", ""))

    def test_pulse_wait_refuses_what_it_cannot_wait_for(self):
        cases = [
            (["10"], 1, "error: Minimum pulse period is 60 seconds (got 10)\n"),
            (["59"], 1, "error: Minimum pulse period is 60 seconds (got 59)\n"),
            (["60"], 1, "No online live agents to wait for.\n"),
            (["soon"], 2, "error: invalid value 'soon' for '<SECONDS>': invalid digit found in "
                          "string\n\nUsage: kiv live pulse-wait <SECONDS>\n\n"
                          "For more information, try '--help'.\n"),
            (["604801"], 2, "error: invalid value '604801' for '<SECONDS>': at most 604800 "
                            "seconds\n\nUsage: kiv live pulse-wait <SECONDS>\n\n"
                            "For more information, try '--help'.\n"),
        ]
        self.sandbox.session("deployah", DEAD_PID)
        for args, status, stderr in cases:
            with self.subTest(args=args):
                self.assertEqual(self.sandbox.run("pulse-wait", *args), (status, "", stderr))


class PickSpec(StandInCase):
    def test_offline_agents_are_offered_most_recent_first_and_online_ones_left_out(self):
        self.sandbox.session("gorse", os.getpid())
        self.sandbox.session("deployah", DEAD_PID)
        self.sandbox.registry(registry(
            ("mystery", None), ("deployah", stamp(5 * 86400 + 60)), ("gorse", stamp(3600)),
            ("todlando", stamp(86400 + 60)), ("kale", "yesterday")))
        self.assertEqual(self.sandbox.run("pick-spec"), (0, (
            '{"kind":"pick","options":['
            '{"label":"todlando","description":"last active 1 day ago"},'
            '{"label":"deployah","description":"last active 5 days ago"},'
            '{"label":"kale","description":"last active at an unknown time"},'
            '{"label":"mystery","description":"last active at an unknown time"}],'
            '"last_used":"gorse"}\n'), ""))

    def test_every_kind_of_choice(self):
        pid = os.getpid()
        cases = [
            ("no agents", None, [],
             '{"kind":"prompt-new","options":['
             '{"label":"repo-bug-handler","description":"Triage and fix bugs reported against '
             'this repository"},'
             '{"label":"feature-builder","description":"Plan and build a new feature from a short '
             'description"},'
             '{"label":"code-reviewer","description":"Review pending changes and point out '
             'problems before they land"}]}\n'),
            ("one offline", registry(("gorse", None)), [], '{"kind":"auto","id":"gorse"}\n'),
            ("all online", registry(("gorse", None), ("moss", None)), ["gorse", "moss"],
             f'{{"kind":"all-live","options":['
             f'{{"label":"Fork gorse","description":"live (pid {pid})","id":"gorse"}},'
             f'{{"label":"Fork moss","description":"live (pid {pid})","id":"moss"}}]}}\n'),
        ]
        for label, text, online, expected in cases:
            with self.subTest(label):
                sandbox = self.fresh()
                if text is not None:
                    sandbox.registry(text)
                for agent_id in online:
                    sandbox.session(agent_id, pid)
                self.assertEqual(sandbox.run("pick-spec"), (0, expected, ""))

    def test_resolve_tells_what_to_do_with_a_valid_id(self):
        pid = os.getpid()
        self.sandbox.session("gorse", pid)
        self.sandbox.registry(registry(("gorse", None), ("todlando", None)))
        cases = [
            ("gorse", f'{{"kind":"resolve","id":"gorse","known":true,"online":true,'
                      f'"action":"fork","pid":{pid}}}\n'),
            ("todlando", '{"kind":"resolve","id":"todlando","known":true,"online":false,'
                         '"action":"resume"}\n'),
            ("newbie", '{"kind":"resolve","id":"newbie","known":false,"online":false,'
                       '"action":"new"}\n'),
        ]
        for agent_id, expected in cases:
            for args in (["--resolve", agent_id], [f"--resolve={agent_id}"]):
                with self.subTest(args=args):
                    self.assertEqual(self.sandbox.run("pick-spec", *args), (0, expected, ""))

    def test_resolve_reports_an_invalid_id_inside_the_answer(self):
        self.assertEqual(self.sandbox.run("pick-spec", "--resolve", "../etc/passwd"), (0, (
            '{"kind":"resolve","error":"invalid agent id \\"../etc/passwd\\": it contains a path '
            'separator"}\n'), ""))

    def test_registry_problems_are_warnings_and_the_answer_still_comes(self):
        path = os.path.join(self.sandbox.repo, ".claude", "LIVE_AGENT_IDS.json")
        where = "agent registry .claude/LIVE_AGENT_IDS.json"
        cases = [
            ("not JSON", "{", f"warning: {where} is not valid JSON; ignoring it\n",
             "prompt-new"),
            ("version 1", '{"version":1,"ids":[]}',
             f"warning: {where} is not version 2; ignoring it\n", "prompt-new"),
            ("bad and repeated ids",
             '{"version":2,"ids":[{"id":"../x"},{"id":"gorse"},{"id":"gorse"},{}]}',
             f'warning: {where}: skipping invalid agent id "../x": it contains a path '
             f'separator\nwarning: {where}: skipping repeated agent id "gorse"\n'
             f'warning: {where}: skipping an entry without a string "id"\n', "auto"),
        ]
        self.assertTrue(path.endswith(".claude/LIVE_AGENT_IDS.json"))
        for label, text, warnings, kind in cases:
            with self.subTest(label):
                sandbox = self.fresh()
                sandbox.registry(text)
                status, stdout, stderr = sandbox.run("pick-spec")
                self.assertEqual((status, stderr), (0, warnings))
                self.assertEqual(json.loads(stdout)["kind"], kind)
                self.assertTrue(stdout.endswith("}\n") and stdout.count("\n") == 1, stdout)


class CommandLine(StandInCase):
    def test_an_unknown_subcommand_shows_the_usage_and_exits_2(self):
        self.assertEqual(self.sandbox.run("foobar"), (2, "", (
            "error: unrecognized subcommand 'foobar'\n\nUsage: kiv live <COMMAND>\n\n"
            "For more information, try '--help'.\n")))

    def test_a_bad_command_line_shows_the_subcommands_usage_and_exits_2(self):
        more = "\n\nFor more information, try '--help'.\n"
        cases = [
            (["list", "--bogus"],
             "error: unexpected argument '--bogus' found\n\nUsage: kiv live list [--all]"),
            (["list-psyches", "x"], "error: unexpected argument 'x' found\n\n"
                                    "Usage: kiv live list-psyches"),
            (["psyche-download"], "error: the following required arguments were not provided:\n"
                                  "  <ID>\n\nUsage: kiv live psyche-download <ID>"),
            (["fork", "a"], "error: the following required arguments were not provided:\n"
                            "  <NEW>\n\nUsage: kiv live fork <SRC> <NEW>"),
            (["pick-spec", "--resolve"], "error: a value is required for '--resolve <ID>' but "
                                         "none was supplied\n\n"
                                         "Usage: kiv live pick-spec [--resolve <ID>]"),
            (["pick-spec", "extra"], "error: unexpected argument 'extra' found\n\n"
                                     "Usage: kiv live pick-spec [--resolve <ID>]"),
        ]
        for args, stderr in cases:
            with self.subTest(args=args):
                self.assertEqual(self.sandbox.run(*args), (2, "", stderr + more))


if __name__ == "__main__":
    e2e_main.main()
