"""The JSON and JUnit reports of the built executables, checked by outside readers.

Every JSON line must match a fixed line grammar and be accepted by jq; every JUnit document
must be well-formed for xmllint and be read by junit2json (a JUnit consumer from npm,
installed by scripts/setup.sh test), whose counts must agree with the run's summary. What
does not vary between runs is compared exactly, after blanking times, thread numbers and
source positions."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import e2e_env
import e2e_main
import live_suite

BUILD = os.environ.get("GOLDEN_LIVE_BUILD_DIR", "build")
SOURCE = os.environ.get(
    "GOLDEN_LIVE_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(__file__))))
GOLDEN_LIVE = os.path.join(BUILD, "tests", "golden_live")
SYNTHETIC = os.path.join(BUILD, "selftest", "synthetic", "synthetic_tests")
JUNIT2JSON = os.path.join(SOURCE, "selftest", "e2e", "node_modules", ".bin", "junit2json")

HARNESS_VARIABLES = [
    "RUSTC_BOOTSTRAP", "RUST_TEST_THREADS", "RUST_TEST_NOCAPTURE", "RUST_TEST_SHUFFLE",
    "RUST_TEST_SHUFFLE_SEED", "RUST_TEST_TIME_UNIT", "RUST_TEST_TIME_INTEGRATION",
    "RUST_TEST_TIME_DOCTEST", "KIV_BINARY",
]

GOLDEN_LIVE_TESTS = live_suite.NAMES

# A selection of the synthetic tests that covers every result event but the benchmark's.
SYNTHETIC_SELECTION = [
    "fail_check_eq",
    "ignored_with_message",
    "output_invalid_utf8",
    "pass_plain",
    "print_cout_and_cerr",
    "should_panic_no_failure",
    "slow_pass",
]

# The JSON line grammar: one pattern per kind of event, members in their fixed order.
STRING = r'"(?:[^"\\\x00-\x1f\x7f]|\\["\\bfnrt]|\\u00(?:[01][0-9a-f]|7f))*"'
UNSIGNED = r"(?:0|[1-9][0-9]*)"
DECIMAL = r"-?(?:0|[1-9][0-9]*)(?:\.[0-9]*[1-9])?"
BOOLEAN = r"(?:true|false)"
LINE_GRAMMAR = [re.compile(p) for p in [
    r'\{ "type": "suite", "event": "discovery" \}\n',
    r'\{ "type": "(?:test|benchmark)", "event": "discovered", "name": S, "ignore": B, '
    r'"ignore_message": S, "source_path": S, "start_line": U, "start_col": U, '
    r'"end_line": U, "end_col": U \}\n',
    r'\{ "type": "suite", "event": "completed", "tests": U, "benchmarks": U, "total": U, '
    r'"ignored": U \}\n',
    r'\{ "type": "suite", "event": "started", "test_count": U(?:, "shuffle_seed": U)? \}\n',
    r'\{ "type": "test", "event": "(?:started|timeout)", "name": S \}\n',
    r'\{ "type": "test", "name": S, "event": "ok"(?:, "exec_time": D)?(?:, "stdout": S)? \}\n',
    r'\{ "type": "test", "name": S, "event": "failed"(?:, "exec_time": D)?(?:, "stdout": S)?'
    r'(?:, "message": S|, "reason": "time limit exceeded")? \}\n',
    r'\{ "type": "test", "name": S, "event": "ignored"(?:, "message": S)? \}\n',
    r'\{ "type": "bench", "name": S, "median": D, "deviation": D(?:, "mib_per_second": U)? \}\n',
    r'\{ "type": "suite", "event": "(?:ok|failed)", "passed": U, "failed": U, "ignored": U, '
    r'"measured": U, "filtered_out": U(?:, "exec_time": D)? \}\n',
]]
LINE_GRAMMAR = [
    re.compile(p.pattern.replace("S", STRING).replace("U", UNSIGNED).replace("D", DECIMAL)
               .replace("B", BOOLEAN)) for p in LINE_GRAMMAR
]


def run(program, args, env=None):
    environment = {k: v for k, v in e2e_env.environ().items() if k not in HARNESS_VARIABLES}
    environment.update(env or {})
    return subprocess.run([program, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=environment, timeout=300, check=False)


def run_unstable(program, args, env=None):
    """Runs with "-Z unstable-options", which the harness accepts only with RUSTC_BOOTSTRAP."""
    return run(program, ["-Z", "unstable-options", *args], {"RUSTC_BOOTSTRAP": "1", **(env or {})})


def blank_variable_parts(text):
    text = re.sub(r'"exec_time": [0-9.]+', '"exec_time": T', text)
    text = re.sub(r'time="[0-9.]+"', 'time="T"', text)
    text = re.sub(r"\(\d+\) panicked", "(N) panicked", text)
    return re.sub(r"synthetic_tests\.cc:\d+:\d+", "synthetic_tests.cc:L:C", text)


def read_expected(name):
    with open(os.path.join(SOURCE, "selftest", "e2e", "expected", name), "rb") as f:
        return f.read().decode("utf-8")


class ReportReaders:
    """Checks shared by the test cases below; mixed into unittest.TestCase classes."""

    def check_json_lines(self, stdout):
        """Checks every line against the grammar and jq; returns the events as jq read them."""
        text = stdout.decode("utf-8")
        lines = text.splitlines(keepends=True)
        self.assertTrue(lines, "no JSON lines")
        for line in lines:
            self.assertTrue(any(p.fullmatch(line) for p in LINE_GRAMMAR),
                            f"line outside the grammar: {line!r}")
        parsed = subprocess.run(["jq", "-c", "."], input=stdout, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, check=False, timeout=60)
        self.assertEqual(parsed.returncode, 0, parsed.stderr.decode())
        events = [json.loads(line) for line in parsed.stdout.decode("utf-8").splitlines()]
        self.assertEqual(len(events), len(lines))
        return events

    def summary(self, events):
        final = events[-1]
        self.assertEqual(final["type"], "suite")
        self.assertIn(final["event"], ("ok", "failed"))
        return final

    def read_junit(self, stdout):
        """Checks the document with xmllint and returns junit2json's reading of it."""
        self.assertTrue(os.path.exists(JUNIT2JSON),
                        f"{JUNIT2JSON} is missing: scripts/setup.sh test installs it from npm")
        self.assertTrue(stdout.endswith(b"\n"))
        self.assertEqual(stdout.count(b"\n"), 1, "the document is not on one line")
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "report.xml")
            with open(path, "wb") as f:
                f.write(stdout)
            lint = subprocess.run(["xmllint", "--noout", path], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, check=False, timeout=60)
            self.assertEqual(lint.returncode, 0, lint.stderr.decode())
            read = subprocess.run(["node", JUNIT2JSON, path], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, check=False, timeout=120)
            self.assertEqual(read.returncode, 0, read.stderr.decode())
            return json.loads(read.stdout)

    def assert_counts_agree(self, document, summary):
        (suite,) = document["testsuite"]
        cases = suite.get("testcase", [])
        failed_cases = [c for c in cases if "failure" in c]
        self.assertEqual(suite["tests"], summary["passed"] + summary["failed"] + summary["ignored"])
        self.assertEqual(suite["failures"], summary["failed"])
        self.assertEqual(suite["skipped"], summary["ignored"])
        self.assertEqual(suite["errors"], 0)
        self.assertEqual(len(cases), summary["passed"] + summary["failed"])
        self.assertEqual(len(failed_cases), summary["failed"])
        return cases


class SyntheticJson(ReportReaders, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.result = run_unstable(SYNTHETIC, ["--test-threads", "1", "--exact",
                                              *SYNTHETIC_SELECTION, "--format", "json",
                                              "--ensure-time"])

    def test_status_is_101(self):
        self.assertEqual(self.result.returncode, 101, self.result.stderr.decode())

    def test_lines_follow_the_grammar_and_parse(self):
        summary = self.summary(self.check_json_lines(self.result.stdout))
        self.assertEqual((summary["passed"], summary["failed"], summary["ignored"]), (2, 4, 1))

    def test_report_matches_the_expected_lines(self):
        self.assertEqual(blank_variable_parts(self.result.stdout.decode("utf-8")),
                         read_expected("reports_synthetic.json"))

    def test_invalid_output_shows_replacement_characters(self):
        events = self.check_json_lines(self.result.stdout)
        (invalid,) = [e for e in events if e.get("name") == "output_invalid_utf8" and
                      e["event"] == "failed"]
        self.assertTrue(invalid["stdout"].startswith("bad bytes: \ufffd\ufffd end\n"))


class SyntheticJsonListing(ReportReaders, unittest.TestCase):
    def test_listing_lines(self):
        result = run_unstable(SYNTHETIC, ["--list", "--exact", "pass_plain",
                                          "ignored_with_message", "--format", "json"])
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        events = self.check_json_lines(result.stdout)
        self.assertEqual([e["event"] for e in events],
                         ["discovery", "discovered", "discovered", "completed"])
        self.assertEqual([e["name"] for e in events[1:3]], ["ignored_with_message", "pass_plain"])
        self.assertEqual(events[1]["ignore"], True)
        self.assertEqual(events[1]["ignore_message"], "needs a network")
        self.assertTrue(events[1]["source_path"].endswith("synthetic_tests.cc"))
        self.assertEqual(events[3], {"type": "suite", "event": "completed", "tests": 2,
                                     "benchmarks": 0, "total": 2, "ignored": 1})

    def test_empty_listing(self):
        result = run_unstable(SYNTHETIC, ["--list", "no_such_test", "--format", "json"])
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(
            result.stdout.decode(),
            '{ "type": "suite", "event": "discovery" }\n'
            '{ "type": "suite", "event": "completed", "tests": 0, "benchmarks": 0, "total": 0, '
            '"ignored": 0 }\n')


class SyntheticJunit(ReportReaders, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        selection = ["--test-threads", "1", "--exact", *SYNTHETIC_SELECTION, "--ensure-time"]
        cls.result = run_unstable(SYNTHETIC, [*selection, "--format", "junit"])
        cls.json = run_unstable(SYNTHETIC, [*selection, "--format", "json"])

    def test_status_is_101(self):
        self.assertEqual(self.result.returncode, 101, self.result.stderr.decode())

    def test_document_matches_the_expected_text(self):
        self.assertEqual(blank_variable_parts(self.result.stdout.decode("utf-8")),
                         read_expected("reports_synthetic.xml"))

    def test_consumer_counts_agree_with_the_summary(self):
        summary = self.summary(self.check_json_lines(self.json.stdout))
        cases = self.assert_counts_agree(self.read_junit(self.result.stdout), summary)
        by_name = {c["name"]: c for c in cases}
        self.assertEqual(by_name["slow_pass"]["failure"], [{"type": "timeout"}])
        self.assertRegex(by_name["should_panic_no_failure"]["failure"][0]["message"],
                         r"^test did not panic as expected at "
                         r"selftest/synthetic/synthetic_tests\.cc:\d+:\d+$")
        self.assertEqual(by_name["fail_check_eq"]["failure"], [{"type": "assert"}])
        self.assertIn("assertion `left == right` failed: sums differ\n  left: 2\n right: 3\n",
                      by_name["fail_check_eq"]["system-out"][0])
        self.assertNotIn("system-out", by_name["pass_plain"])


class SyntheticJunitShowOutput(ReportReaders, unittest.TestCase):
    def test_passing_output_and_multi_line_messages(self):
        selection = ["print_cout_and_cerr", "should_panic_expected_missing", "ignored_plain"]
        result = run_unstable(SYNTHETIC, ["--test-threads", "1", "--exact", *selection,
                                          "--show-output", "--format", "junit",
                                          "--include-ignored"])
        self.assertEqual(result.returncode, 101, result.stderr.decode())
        document = self.read_junit(result.stdout)
        cases = self.assert_counts_agree(document, {"passed": 2, "failed": 1, "ignored": 0})
        by_name = {c["name"]: c for c in cases}
        self.assertEqual(by_name["print_cout_and_cerr"]["system-out"],
                         ["to cout 1\nto cerr\nvia print\nvia eprint\n"])
        self.assertEqual(by_name["should_panic_expected_missing"]["failure"][0]["message"],
                         'panic did not contain expected string\n'
                         '      panic message: "haystack only"\n'
                         ' expected substring: "needle"')


class SyntheticPassingRun(ReportReaders, unittest.TestCase):
    SELECTION = ["--test-threads", "1", "--exact", "pass_plain", "print_cout_and_cerr",
                 "ignored_plain", "--show-output"]

    def test_json(self):
        result = run_unstable(SYNTHETIC, [*self.SELECTION, "--format", "json"])
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        summary = self.summary(self.check_json_lines(result.stdout))
        self.assertEqual(summary["event"], "ok")
        self.assertEqual(
            blank_variable_parts(result.stdout.decode()),
            '{ "type": "suite", "event": "started", "test_count": 3 }\n'
            '{ "type": "test", "event": "started", "name": "ignored_plain" }\n'
            '{ "type": "test", "name": "ignored_plain", "event": "ignored" }\n'
            '{ "type": "test", "event": "started", "name": "pass_plain" }\n'
            '{ "type": "test", "name": "pass_plain", "event": "ok" }\n'
            '{ "type": "test", "event": "started", "name": "print_cout_and_cerr" }\n'
            '{ "type": "test", "name": "print_cout_and_cerr", "event": "ok", '
            '"stdout": "to cout 1\\nto cerr\\nvia print\\nvia eprint\\n" }\n'
            '{ "type": "suite", "event": "ok", "passed": 2, "failed": 0, "ignored": 1, '
            '"measured": 0, "filtered_out": 22, "exec_time": T }\n')

    def test_junit(self):
        result = run_unstable(SYNTHETIC, [*self.SELECTION, "--format", "junit"])
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(
            result.stdout.decode(),
            '<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" '
            'package="test" id="0" errors="0" failures="0" tests="3" skipped="1" >'
            '<testcase classname="integration" name="pass_plain" time="0"/>'
            '<testcase classname="integration" name="print_cout_and_cerr" time="0">'
            '<system-out><![CDATA[to cout 1]]>&#xA;<![CDATA[to cerr]]>&#xA;<![CDATA[via print]]>'
            '&#xA;<![CDATA[via eprint]]>&#xA;<![CDATA[]]></system-out></testcase>'
            '<system-out/><system-err/></testsuite></testsuites>\n')
        self.assert_counts_agree(self.read_junit(result.stdout),
                                 {"passed": 2, "failed": 0, "ignored": 1})


class GoldenLiveReports(ReportReaders, unittest.TestCase):
    def run_suite(self, report_format, env=None):
        return run_unstable(GOLDEN_LIVE, ["--test-threads", "1", "--format", report_format], env)

    def test_passing_run_in_json(self):
        result = self.run_suite("json")
        self.assertEqual(result.returncode, 0, result.stdout.decode() + result.stderr.decode())
        events = self.check_json_lines(result.stdout)
        expected = ['{ "type": "suite", "event": "started", "test_count": 14 }\n']
        for name in GOLDEN_LIVE_TESTS:
            expected.append(f'{{ "type": "test", "event": "started", "name": "{name}" }}\n')
            expected.append(f'{{ "type": "test", "name": "{name}", "event": "ok" }}\n')
        expected.append('{ "type": "suite", "event": "ok", "passed": 14, "failed": 0, '
                        '"ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": T }\n')
        self.assertEqual(blank_variable_parts(result.stdout.decode()), "".join(expected))
        self.assertGreater(events[-1]["exec_time"], 0)

    def test_passing_run_in_junit(self):
        result = run_unstable(GOLDEN_LIVE, ["--format", "junit"])
        self.assertEqual(result.returncode, 0, result.stdout.decode() + result.stderr.decode())
        # Several threads finish in any order; the document lists completion order.
        text = result.stdout.decode()
        cases = re.findall(r'<testcase classname="integration" name="([a-z_0-9]+)" time="0"/>',
                           text)
        self.assertEqual(sorted(cases), GOLDEN_LIVE_TESTS)
        expected = ('<?xml version="1.0" encoding="UTF-8"?><testsuites>'
                    '<testsuite name="test" package="test" id="0" errors="0" failures="0" '
                    'tests="14" skipped="0" >'
                    + "".join(f'<testcase classname="integration" name="{n}" time="0"/>'
                              for n in cases)
                    + "<system-out/><system-err/></testsuite></testsuites>\n")
        self.assertEqual(text, expected)
        self.assert_counts_agree(self.read_junit(result.stdout),
                                 {"passed": 14, "failed": 0, "ignored": 0})

    def test_failing_run_in_json_and_junit(self):
        # Without the program under test every test fails at its start.
        with tempfile.TemporaryDirectory() as directory:
            env = {"KIV_BINARY": os.path.join(directory, "no-such-kiv")}
            json_run = self.run_suite("json", env)
            junit_run = self.run_suite("junit", env)
        self.assertEqual(json_run.returncode, 101)
        self.assertEqual(junit_run.returncode, 101)
        events = self.check_json_lines(json_run.stdout)
        summary = self.summary(events)
        self.assertEqual((summary["event"], summary["passed"], summary["failed"]),
                         ("failed", 0, 14))
        failures = [e for e in events if e["type"] == "test" and e["event"] == "failed"]
        self.assertEqual([e["name"] for e in failures], GOLDEN_LIVE_TESTS)
        for event in failures:
            self.assertIn(f"thread '{event['name']}' (", event["stdout"])
        cases = self.assert_counts_agree(self.read_junit(junit_run.stdout), summary)
        self.assertEqual([c["name"] for c in cases], GOLDEN_LIVE_TESTS)
        for case in cases:
            self.assertEqual(case["classname"], "integration")
            self.assertEqual(case["failure"], [{"type": "assert"}])
            self.assertIn(f"thread '{case['name']}' (", case["system-out"][0])


@unittest.skipUnless(os.path.exists(GOLDEN_LIVE), "golden_live is not built")
class GoldenLiveXmlOutputFile(ReportReaders, unittest.TestCase):
    """XML_OUTPUT_FILE, as Bazel sets it: the run also leaves its JUnit document there."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="golden-live-xml-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def pretty_run(self, env=None):
        result = run(GOLDEN_LIVE, ["--test-threads", "1"], env)
        self.assertEqual(result.returncode, 0, result.stdout.decode() + result.stderr.decode())
        self.assertEqual(result.stderr, b"")
        return re.sub(rb"finished in \d+\.\d\ds", b"finished in X.XXs", result.stdout)

    def read_document(self, path):
        with open(path, "rb") as f:
            document = f.read()
        self.assertTrue(document.startswith(b'<?xml version="1.0" encoding="UTF-8"?><testsuites>'))
        return document

    def case_names(self, document):
        return re.findall(rb'<testcase classname="integration" name="([a-z_0-9]+)" time="0"/>',
                          document)

    def test_a_pretty_run_leaves_the_document_and_prints_what_it_prints_without(self):
        path = os.path.join(self.dir, "test.xml")
        with open(path, "wb") as f:
            f.write(b"an older document that must go\n" * 100)
        console = self.pretty_run({"XML_OUTPUT_FILE": path})
        self.assertEqual(console, self.pretty_run())
        document = self.read_document(path)
        self.assertEqual([n.decode() for n in self.case_names(document)], GOLDEN_LIVE_TESTS)
        self.assert_counts_agree(self.read_junit(document),
                                 {"passed": 14, "failed": 0, "ignored": 0})
        # The same document as --format junit prints.
        junit = run_unstable(GOLDEN_LIVE, ["--test-threads", "1", "--format", "junit"])
        self.assertEqual(document, junit.stdout)

    def test_a_shard_writes_the_tests_of_its_own_share(self):
        path = os.path.join(self.dir, "shard.xml")
        shard = {"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": "1"}
        console = self.pretty_run({**shard, "XML_OUTPUT_FILE": path})
        self.assertEqual(console, self.pretty_run(shard))
        document = self.read_document(path)
        share = GOLDEN_LIVE_TESTS[1::3]
        self.assertEqual([n.decode() for n in self.case_names(document)], share)
        self.assert_counts_agree(self.read_junit(document),
                                 {"passed": len(share), "failed": 0, "ignored": 0})

    def test_a_listing_writes_no_document(self):
        path = os.path.join(self.dir, "test.xml")
        result = run(GOLDEN_LIVE, ["--list"], {"XML_OUTPUT_FILE": path})
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertFalse(os.path.exists(path))

    def test_an_empty_value_writes_nothing(self):
        self.assertEqual(self.pretty_run({"XML_OUTPUT_FILE": ""}), self.pretty_run())
        self.assertEqual(os.listdir(self.dir), [])

    def test_a_file_that_cannot_be_written_is_an_io_error(self):
        for path, error in [
            (os.path.join(self.dir, "missing", "test.xml"),
             'Os { code: 2, kind: NotFound, message: "No such file or directory" }'),
            (self.dir, 'Os { code: 21, kind: IsADirectory, message: "Is a directory" }'),
        ]:
            with self.subTest(path=path):
                result = run(GOLDEN_LIVE, ["--test-threads", "1"], {"XML_OUTPUT_FILE": path})
                self.assertEqual(result.returncode, 101)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode(),
                                 f"error: io error when listing tests: {error}\n")


if __name__ == "__main__":
    e2e_main.main()
