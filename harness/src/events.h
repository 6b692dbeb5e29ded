// The events of a listing and of a run: plain values, produced where they happen (the
// listing, the scheduler, the run loop) and handed on the main thread to the event router,
// which keeps the tallies and passes each event on to the log file and every reporter.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "test_outcome.h"

namespace harness {

struct ListingTally;
struct RunTally;

// A listing (--list) fires ListingStarted, one TestListed per selected test in registry
// order, then ListingFinished.
struct ListingStarted {};
struct TestListed {
  const TestDescriptor* desc = nullptr;
};
struct ListingFinished {
  // Attached by the event router, which counted the listed tests.
  const ListingTally* tally = nullptr;
};

// A run fires RunStarted, then TestStarted, at most one TestRunningLong and TestFinished for
// each test, then RunFinished.
struct RunStarted {
  std::uint64_t test_count = 0;  // selected tests and benchmarks
  std::optional<std::uint64_t> shuffle_seed;
  std::uint64_t filtered_out = 0;  // registry entries the selection left out
};
struct TestStarted {
  const TestDescriptor* desc = nullptr;
};
struct TestRunningLong {
  const TestDescriptor* desc = nullptr;
};
struct TestFinished {
  FinishedTest test;  // the output as captured, without the note of a FailedWithMessage
};
struct RunFinished {
  std::optional<Duration> elapsed;
  // Attached by the event router: the whole run's tally, elapsed time included.
  const RunTally* tally = nullptr;
};

using Event = std::variant<ListingStarted, TestListed, ListingFinished, RunStarted, TestStarted,
                           TestRunningLong, TestFinished, RunFinished>;

}  // namespace harness
