// The rules that turn what happened to a test into its TestOutcome (test_outcome.h).
#pragma once

#include <optional>

#include "failure_report.h"
#include "options.h"
#include "test_outcome.h"

namespace harness {

// The outcome of a test that ran: from its should_panic, the failure it raised (if any) and,
// for a test that passed, its exec time against the critical limit of its kind when
// fail-on-excess time reporting is on.
TestOutcome test_outcome(const TestDescriptor& desc, const std::optional<CaughtFailure>& failure,
                         std::optional<Duration> exec_time,
                         const std::optional<TimeReporting>& time);

// A worker that ended by a failure after its test was sent as passed turns the pass into a
// failure.
TestOutcome outcome_after_join(TestOutcome sent, bool worker_ended_by_failure);

}  // namespace harness
