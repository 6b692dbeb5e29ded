// The lower-level entry points behind run_tests and run_registered_tests
// (harness/registration.h), for the harness and its own tests.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "harness/harness.h"

namespace harness {

// The exit status of a run with a failed test, a bad command line, a report or log file that
// could not be written, or a malformed harness variable.
inline constexpr int kFailureStatus = 101;

// Runs the harness over `registry`, which must be ordered by name with each name once, with
// the process arguments (the first is the program path). Returns the process exit status: 0 or
// kFailureStatus. Only this function decides the status; the caller returns it from main.
int harness_main(std::span<const std::string> args, std::vector<TestDescriptor> registry);

// run_tests with the arguments as strings.
int run_tests(std::span<const std::string> args, std::vector<TestDescriptor> tests);

}  // namespace harness
