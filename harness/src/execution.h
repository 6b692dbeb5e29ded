// Running the selected tests on worker threads and reporting them.
#pragma once

#include <vector>

#include "options.h"

namespace harness {

// Runs the selected tests and reports them. Returns true when no test failed. Raises
// IoError when a report or the log file cannot be written, FatalError for fatal
// configuration errors (a bad RUST_TEST_THREADS, a refused worker thread).
bool run_tests(const RunOptions& options, const std::vector<TestDescriptor>& registry,
               const EnvLookup& env);

// The default concurrency: RUST_TEST_THREADS, else the processors available, else 1.
std::size_t default_test_threads(const EnvLookup& env);

}  // namespace harness
