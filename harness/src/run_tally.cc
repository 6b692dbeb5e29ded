/*
 * Keeps the counts of a listing and of a run, together with the finished tests that a run's final
 * report needs. record is called once per finished test, and results_of reads the kept tests back
 * by verdict. results_of returns pointers into results, which stay valid only until results grows
 * again.
 */
#include "run_tally.h"

#include <algorithm>
#include <string>

namespace harness {

void ListingTally::record(const TestDescriptor& desc) {
  ++(desc.is_benchmark() ? benchmarks : tests);
  if (desc.ignore) ++ignored;
}

void RunTally::record(FinishedTest test) {
  bool keep = true;
  switch (test.outcome.verdict) {
    case TestOutcome::Verdict::Passed:
      ++passed;
      // A passing test kept only because of keep_every_result keeps an empty output.
      keep = show_output || keep_every_result;
      if (!show_output) test.output = Bytes();
      break;
    case TestOutcome::Verdict::Failed:
    case TestOutcome::Verdict::TimeLimitExceeded:
      ++failed;
      break;
    case TestOutcome::Verdict::FailedWithMessage: {
      // The harness's explanation follows whatever the test printed, in every report that
      // shows the output, however that output ends.
      const std::string note = "note: " + test.outcome.message;
      test.output.insert(test.output.end(), note.begin(), note.end());
      ++failed;
      break;
    }
    case TestOutcome::Verdict::Ignored:
      ++ignored;
      break;
    case TestOutcome::Verdict::Benchmarked:
      ++measured;
      // Benchmarks are always counted, but kept only when every result is.
      keep = keep_every_result;
      break;
  }
  if (keep) {
    results.push_back(
        KeptResult{test.desc, std::move(test.outcome), test.exec_time, std::move(test.output)});
  }
}

std::vector<const KeptResult*> RunTally::results_of(
    std::initializer_list<TestOutcome::Verdict> kinds) const {
  std::vector<const KeptResult*> found;
  for (const KeptResult& result : results) {
    // A linear scan over all kept results on each call; the order follows results.
    if (std::find(kinds.begin(), kinds.end(), result.outcome.verdict) != kinds.end()) {
      found.push_back(&result);
    }
  }
  return found;
}

}  // namespace harness
