// golden_live: checks the `live` subcommand family of kiv from the outside. Each test builds
// its own sandbox home, runs `kiv live ...` once in it and judges the exit code first, then
// the output. Expectations that are data live in tests/golden/live; the rest are written here.
// With GOLDEN_LIVE_UPDATE=1 a golden test whose only failures are its golden checks re-records
// its golden files instead (GoldenChecks), which is why each ends with golden.finish().
//
// The registry's source spans are generated from this file at build time: every test is
// defined as `void NAME() {` at the start of a line.
#include <string>
#include <string_view>

#include "harness/check.h"
#include "harness/harness.h"
#include "harness/registration.h"
#include "harness/system.h"
#include "live/command.h"
#include "live/failure_views.h"
#include "live/fixtures.h"
#include "live/golden_files.h"
#include "live/json_response.h"
#include "live/registry.h"
#include "live/sandbox_home.h"
#include "live/test_spans.h"
#include "live/utf8.h"

namespace {

using harness::check;
using harness::check_eq;
using live::CommandResult;
using live::GoldenChecks;
using live::Json;
using live::live_command;
using live::lossy_text;
using live::member;
using live::run_command;
using live::sandbox_home;
using live::SandboxHome;

// True when marker occurs anywhere in text; an empty marker matches every text, since finding an
// empty view returns 0.
bool contains(std::string_view text, std::string_view marker) {
  return text.find(marker) != std::string_view::npos;
}

// ---- Golden and error-path cases ----------------------------------------------------------

void golden_list_empty() {
  const SandboxHome home = sandbox_home();
  // Only a child that cannot be started or read fails here; whatever code kiv exits with is left
  // to the checks below.
  const CommandResult result =
      run_command(live_command(home.path()).arg("list"), "failed to run live.sh list");
  GoldenChecks golden("list_empty");
  golden.check_exit_code(result);
  golden.check_stdout(result);
  const std::string stderr_text = lossy_text(result.stderr_bytes);
  // A plain check, not a golden one: under GOLDEN_LIVE_UPDATE=1 a missing hint still fails the
  // test instead of being re-recorded.
  check(contains(stderr_text, "No online live agents. Pass --all to include offline."),
        "list_empty stderr should contain the D-10 hint, got: {}", stderr_text);
  golden.finish();
}

void golden_unknown_cmd() {
  const SandboxHome home = sandbox_home();
  const CommandResult result =
      run_command(live_command(home.path()).arg("foobar"), "failed to run kiv live foobar");
  // No GoldenChecks here: the expected code 2 is written in the test, so there is no golden file
  // and an update run cannot change what this test expects.
  live::check_exit_code(result, 2, "unknown subcommand should exit 2 (clap error)");
  const std::string stderr_text = lossy_text(result.stderr_bytes);
  check(contains(stderr_text, "foobar"), "unknown_cmd stderr should mention 'foobar', got: {}",
        stderr_text);
  // Either marker is enough, so the check holds for either wording of the parser's error for an
  // unknown subcommand.
  check(contains(stderr_text, "unrecognized subcommand") || contains(stderr_text, "Usage"),
        "unknown_cmd stderr should contain usage info, got: {}", stderr_text);
}

void golden_pulse_wait_too_short() {
  const SandboxHome home = sandbox_home();
  // 10 is below the 60-second minimum named in the expected message, so the command must refuse
  // it; the code it refuses with comes from the golden file.
  const CommandResult result = run_command(live_command(home.path()).arg("pulse-wait").arg("10"),
                                           "failed to run live.sh pulse-wait 10");
  GoldenChecks golden("pulse_wait_too_short");
  // Only the exit code is golden here; stdout is not looked at, and stderr is judged by the
  // substring check below.
  golden.check_exit_code(result);
  const std::string stderr_text = lossy_text(result.stderr_bytes);
  check(contains(stderr_text, "Minimum pulse period is 60 seconds"),
        "pulse_wait_too_short stderr should contain minimum period message, got: {}", stderr_text);
  golden.finish();
}

void golden_list_psyches_empty() {
  const SandboxHome home = sandbox_home();
  const CommandResult result = run_command(live_command(home.path()).arg("list-psyches"),
                                           "failed to run live.sh list-psyches");
  GoldenChecks golden("list_psyches_empty");
  golden.check_exit_code(result);
  const std::string stderr_text = lossy_text(result.stderr_bytes);
  check(contains(stderr_text, "No psyche agents."),
        "list_psyches_empty stderr should contain 'No psyche agents.', got: {}", stderr_text);
  golden.finish();
}

void golden_psyche_download_none() {
  const SandboxHome home = sandbox_home();
  // Nothing was written for testid in this home, so the download finds no context; this marker is
  // spelled NO-CONTEXT with a hyphen, unlike the NO_CONTEXT that fork prints.
  const CommandResult result =
      run_command(live_command(home.path()).arg("psyche-download").arg("testid"),
                  "failed to run live.sh psyche-download testid");
  GoldenChecks golden("psyche_download_none");
  golden.check_exit_code(result);
  const std::string stderr_text = lossy_text(result.stderr_bytes);
  check(contains(stderr_text, "NO-CONTEXT:testid"),
        "psyche_download_none stderr should contain 'NO-CONTEXT:testid', got: {}", stderr_text);
  golden.finish();
}

void golden_clear_psyche_none() {
  const SandboxHome home = sandbox_home();
  const CommandResult result =
      run_command(live_command(home.path()).arg("clear-psyche").arg("testid"),
                  "failed to run live.sh clear-psyche testid");
  GoldenChecks golden("clear_psyche_none");
  golden.check_exit_code(result);
  // The exit code is the whole expectation: neither output stream is checked.
  golden.finish();
}

void golden_psyche_download_exists() {
  const SandboxHome home = sandbox_home();
  // Storing the context before the run is what turns the NO-CONTEXT case above into one whose
  // stdout must carry 'test context'.
  live::write_psyche_context(home);
  const CommandResult result = run_command(
      live_command(home.path()).arg("psyche-download").arg("testid"), "psyche-download failed");
  GoldenChecks golden("psyche_download_exists");
  golden.check_exit_code(result);
  const std::string stdout_text = lossy_text(result.stdout_bytes);
  check(contains(stdout_text, "test context"),
        "psyche_download_exists stdout should contain 'test context', got: {}", stdout_text);
  golden.finish();
}

void fork_no_context_exits_1() {
  const SandboxHome home = sandbox_home();
  // Fork runs from inside a project directory made in the sandbox home; nothing else is written,
  // so ghost-src has no context there.
  const std::string repo = live::make_project_dir(home);
  const CommandResult result = run_command(
      live_command(home.path()).current_dir(repo).arg("fork").arg("ghost-src").arg("ghost-new"),
      "fork");
  live::check_exit_code(result, 1);
  const std::string stderr_text = lossy_text(result.stderr_bytes);
  check(contains(stderr_text, "NO_CONTEXT:ghost-src"),
        "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: {}", stderr_text);
}

void fork_invalid_src_id_rejected() {
  const SandboxHome home = sandbox_home();
  const std::string repo = live::make_project_dir(home);
  // A source id that climbs out of the tree; only the INVALID_SRC: prefix is required, not what
  // follows it.
  const CommandResult result = run_command(
      live_command(home.path()).current_dir(repo).arg("fork").arg("../etc/passwd").arg("safe-new"),
      "fork");
  live::check_exit_code(result, 1);
  const std::string stderr_text = lossy_text(result.stderr_bytes);
  check(contains(stderr_text, "INVALID_SRC:"),
        "fork_invalid_src stderr should contain 'INVALID_SRC:', got: {}", stderr_text);
}

// ---- pick-spec cases -----------------------------------------------------------------------

void pick_spec_zero_agents_emits_prompt_new() {
  const SandboxHome home = sandbox_home();
  const std::string repo = live::make_project_dir(home);
  // Only a plain project directory exists and no agent registry is written, so pick-spec has no
  // agent to offer and must suggest starters.
  const CommandResult result =
      run_command(live_command(home.path()).current_dir(repo).arg("pick-spec"), "pick-spec failed");
  live::check_exit_code(result, 0,
                        "pick-spec should exit 0; stderr=" + lossy_text(result.stderr_bytes));
  const std::string stdout_text = lossy_text(result.stdout_bytes);
  // Parsed without harness::expect so that a parse failure reports the raw stdout next to the
  // parse error; the other pick-spec tests use expect with a fixed message.
  auto parsed = live::parse_response(stdout_text);
  if (!parsed.ok()) {
    harness::fail("invalid JSON: " + parsed.error().describe() + " \u2014 stdout: " + stdout_text);
  }
  const Json& response = parsed.value();
  check_eq(member(response, "kind"), "prompt-new");
  const Json& options = member(response, "options");
  check(options.is_array(), "options array");
  // Exactly three options, and position matters: the first must be repo-bug-handler.
  check_eq(options.size(), 3, "prompt-new surfaces top-3 starters");
  check_eq(member(options.at(0), "label"), "repo-bug-handler");
}

void pick_spec_one_offline_agent_emits_auto() {
  const SandboxHome home = sandbox_home();
  // This project directory is the one the agent registry is written into on the next line.
  const std::string repo = live::make_project_claude_dir(home);
  live::write_agent_registry(repo, live::AgentRegistry::SingleAgent);
  const CommandResult result =
      run_command(live_command(home.path()).current_dir(repo).arg("pick-spec"), "pick-spec failed");
  live::check_exit_code(result, 0);
  const Json response =
      harness::expect(live::parse_response(lossy_text(result.stdout_bytes)), "valid JSON on auto");
  check_eq(member(response, "kind"), "auto");
  // With one known agent and no online session the answer is auto, naming that agent: gorse.
  check_eq(member(response, "id"), "gorse");
}

void pick_spec_three_offline_agents_emits_pick_sorted_by_recency() {
  const SandboxHome home = sandbox_home();
  const std::string repo = live::make_project_claude_dir(home);
  live::write_agent_registry(repo, live::AgentRegistry::ThreeAgents);
  const CommandResult result =
      run_command(live_command(home.path()).current_dir(repo).arg("pick-spec"), "pick-spec failed");
  live::check_exit_code(result, 0);
  const Json response =
      harness::expect(live::parse_response(lossy_text(result.stdout_bytes)), "valid JSON on pick");
  check_eq(member(response, "kind"), "pick");
  const Json& options = member(response, "options");
  check(options.is_array(), "options array");
  check_eq(options.size(), 3);
  // Labels are checked by index, so the order the fixture's three agents come back in is part of
  // the expectation: gorse first, deployah last.
  check_eq(member(options.at(0), "label"), "gorse");
  check_eq(member(options.at(1), "label"), "todlando");
  check_eq(member(options.at(2), "label"), "deployah");
  const std::string& description = live::unwrap_str(member(options.at(0), "description"));
  // Only the suffix is fixed, so whatever precedes ' ago' may vary with when the test runs.
  check(description.ends_with(" ago"), "description should end with ' ago': {}", description);
}

void pick_spec_all_online_agents_emits_all_live() {
  const SandboxHome home = sandbox_home();
  const std::string repo = live::make_project_claude_dir(home);
  live::write_agent_registry(repo, live::AgentRegistry::SingleAgent);
  // Same single-agent registry as the auto case, plus an online session in the home: this is what
  // moves the answer from auto to all-live.
  live::write_online_session(home);
  const CommandResult result =
      run_command(live_command(home.path()).current_dir(repo).arg("pick-spec"), "pick-spec failed");
  live::check_exit_code(result, 0,
                        "pick-spec should exit 0; stderr=" + lossy_text(result.stderr_bytes));
  const Json response = harness::expect(live::parse_response(lossy_text(result.stdout_bytes)),
                                        "valid JSON on all-live");
  check_eq(member(response, "kind"), "all-live", "every known agent online \u2192 all-live");
  const Json& options = member(response, "options");
  check(options.is_array(), "options array");
  check_eq(options.size(), 1);
  // The option's label is the agent's id, gorse, prefixed with 'Fork '.
  check_eq(member(options.at(0), "label"), "Fork gorse", "D-08 prefix convention");
  const std::string& description = live::unwrap_str(member(options.at(0), "description"));
  check(description.starts_with("live ("), "description: {}", description);
  // Checks that the key is absent, not that its value is empty.
  check(!response.contains("body_addendum"), "D-06: no body_addendum");
}

void pick_spec_resolve_invalid_id_returns_error() {
  const SandboxHome home = sandbox_home();
  const std::string repo = live::make_project_dir(home);
  const CommandResult result = run_command(live_command(home.path())
                                               .current_dir(repo)
                                               .arg("pick-spec")
                                               .arg("--resolve")
                                               .arg("../etc/passwd"),
                                           "pick-spec --resolve failed");
  // Even for a rejected id the command exits 0: the failure travels in the JSON error field
  // checked below.
  live::check_exit_code(result, 0);
  const Json response = harness::expect(live::parse_response(lossy_text(result.stdout_bytes)),
                                        "valid JSON on resolve");
  check_eq(member(response, "kind"), "resolve");
  check(member(response, "error").is_string(), "invalid id should set error field; got {}",
        live::json_debug(response));
}

// ---- Registry ------------------------------------------------------------------------------

// The generated span of a test function; a name without a definition stops the build.
consteval live::TestSpan span_of(std::string_view name) {
  // A linear search over the generated table during compilation; the first span whose name matches
  // is returned.
  for (const live::TestSpan& span : live::generated::kTestSpans) {
    if (span.name == name) return span;
  }
  // A throw cannot be evaluated as a constant, so reaching this line makes the consteval call
  // ill-formed and the build stops with this text in its diagnostic.
  throw "no `void NAME(` definition at the start of a line of the suite's source";
}

// Where the test function's name stands in this file: the registrations below are all in one
// table, so their own places would not tell one test from another.
harness::SourceSpan place_of(const live::TestSpan& span) {
  // Start and end share the span's line: the span covers just the name, from start_col to end_col.
  return harness::SourceSpan{.path = std::string(live::generated::kSourcePath),
                             .start_line = span.line,
                             .start_col = span.start_col,
                             .end_line = span.line,
                             .end_col = span.end_col};
}

}  // namespace

// Spelling each name once keeps the descriptor's name, function and span from drifting apart.
// The functions return nothing: they pass by returning and fail only by raising a test failure.
#define LIVE_TEST(function)                                                         \
  harness::test(#function, function, harness::kind(harness::TestKind::Integration), \
                place_of(span_of(#function)))

std::vector<harness::TestDescriptor> live::live_registry() {
  // Each entry expands through LIVE_TEST into a descriptor of kind Integration whose span points
  // at the test's own definition.
  return {
      LIVE_TEST(fork_invalid_src_id_rejected),
      LIVE_TEST(fork_no_context_exits_1),
      LIVE_TEST(golden_clear_psyche_none),
      LIVE_TEST(golden_list_empty),
      LIVE_TEST(golden_list_psyches_empty),
      LIVE_TEST(golden_psyche_download_exists),
      LIVE_TEST(golden_psyche_download_none),
      LIVE_TEST(golden_pulse_wait_too_short),
      LIVE_TEST(golden_unknown_cmd),
      LIVE_TEST(pick_spec_all_online_agents_emits_all_live),
      LIVE_TEST(pick_spec_one_offline_agent_emits_auto),
      LIVE_TEST(pick_spec_resolve_invalid_id_returns_error),
      LIVE_TEST(pick_spec_three_offline_agents_emits_pick_sorted_by_recency),
      LIVE_TEST(pick_spec_zero_agents_emits_prompt_new),
  };
}

#undef LIVE_TEST

// The self-tests link the registry without this entry point.
#ifndef GOLDEN_LIVE_WITHOUT_MAIN
int main(int argc, char** argv) {
  // argv[0] is only guaranteed to be present when argc is positive.
  if (argc > 0) live::set_invoked_as(argv[0]);
  // The status is kept rather than returned at once, so the rewrite summary can still follow the
  // report.
  const int status = harness::run_tests(argc, argv, live::live_registry());
  // After the report, and on standard error: a JSON or XML report on standard output stays whole.
  if (const std::string summary = live::rewrites_summary(); !summary.empty()) {
    (void)harness::platform::write_stderr(summary);
  }
  // The summary's write result is ignored, so the exit status is always the one run_tests
  // returned.
  return status;
}
#endif
