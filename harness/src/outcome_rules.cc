// The outcome rules.
#include "outcome_rules.h"

#include <string>

#include "harness/check.h"

namespace harness {
namespace {

// Only YesWithExpected looks at the failure, and any other expected-to-fail mode passes on
// whatever was raised. The check is a plain substring search, so expected "overflow" passes the
// message "add with overflow", and an empty expected string passes any text.
TestOutcome expected_failure_outcome(const ShouldPanic& should_panic,
                                     const CaughtFailure& failure) {
  if (should_panic.mode != ShouldPanic::Mode::YesWithExpected) return TestOutcome::passed();
  const std::string& expected = should_panic.expected;
  // A failure with no text (a non-string value) cannot hold the substring, so it fails and names
  // the value's type.
  if (!failure.text) {
    return TestOutcome::failed_with_message(
        "expected panic with string value,\n found non-string value: `" + failure.type_name +
        "`\n     expected substring: " + quoted(expected));
  }
  if (failure.text->find(expected) != std::string::npos) return TestOutcome::passed();
  return TestOutcome::failed_with_message(
      "panic did not contain expected string\n      panic message: " + quoted(*failure.text) +
      "\n expected substring: " + quoted(expected));
}

TestOutcome missing_failure_outcome(const TestDescriptor& desc) {
  std::string message = "test did not panic as expected";
  if (!desc.source_path.empty()) {
    message += " at " + desc.source_path + ":" + std::to_string(desc.start_line) + ":" +
               std::to_string(desc.start_col);
  }
  return TestOutcome::failed_with_message(std::move(message));
}

}  // namespace

// The should_panic verdict comes first, and only a pass is then checked against the critical
// limit, which is inclusive. With fail_on_excess and the default unit limits, a unit test that
// passed in exactly 100 ms becomes time_limit_exceeded, while one that failed stays failed.
TestOutcome test_outcome(const TestDescriptor& desc, const std::optional<CaughtFailure>& failure,
                         std::optional<Duration> exec_time,
                         const std::optional<TimeReporting>& time) {
  TestOutcome outcome;
  if (desc.should_panic.expected_to_fail()) {
    outcome = failure ? expected_failure_outcome(desc.should_panic, *failure)
                      : missing_failure_outcome(desc);
  } else {
    outcome = failure ? TestOutcome::failed() : TestOutcome::passed();
  }
  if (outcome.verdict == TestOutcome::Verdict::Passed && time && time->fail_on_excess &&
      exec_time && *exec_time >= time->limits_for(desc.kind).critical) {
    return TestOutcome::time_limit_exceeded();
  }
  return outcome;
}

// A failure that was already sent is returned unchanged, keeping its own message.
TestOutcome outcome_after_join(TestOutcome sent, bool worker_ended_by_failure) {
  if (worker_ended_by_failure && sent.verdict == TestOutcome::Verdict::Passed) {
    return TestOutcome::failed_with_message("panicked after reporting success");
  }
  return sent;
}

}  // namespace harness
