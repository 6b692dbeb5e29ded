// What the reporters read besides the events themselves: the counts of a listing and of a
// run, and the finished tests that a run's final report shows. The event router keeps both;
// reporters only read them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "test_outcome.h"

namespace harness {

struct ListingTally {
  std::uint64_t tests = 0;
  std::uint64_t benchmarks = 0;
  std::uint64_t ignored = 0;

  void record(const TestDescriptor& desc);
};

// A finished test as the run tally keeps it until the run ends.
struct KeptResult {
  const TestDescriptor* desc = nullptr;
  TestOutcome outcome;
  std::optional<Duration> exec_time;
  // As captured; a FailedWithMessage outcome's ends with "note: " and the message, and a
  // passing test's is kept only when --show-output shows it.
  Bytes output;
};

struct RunTally {
  std::uint64_t total = 0;  // selected tests and benchmarks
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t ignored = 0;
  std::uint64_t measured = 0;
  std::uint64_t filtered_out = 0;
  // Finished tests in completion order: every failed and ignored test, and the passing tests
  // whose output --show-output shows. With `keep_every_result`, every finished test.
  std::vector<KeptResult> results;
  std::optional<Duration> elapsed;
  bool show_output = false;
  // Set when a reporter lists every test at the end; otherwise a long passing run keeps
  // nothing per test.
  bool keep_every_result = false;

  // Counts the test and keeps it as `results` says, with its note added.
  void record(FinishedTest test);

  // The kept results with one of `kinds`, in completion order.
  std::vector<const KeptResult*> results_of(
      std::initializer_list<TestOutcome::Verdict> kinds) const;
};

}  // namespace harness
