// Which tests take part, in which order, and the listing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "options.h"

namespace harness {

// A selected test: its descriptor, owned by the run, and its id (0, 1, 2, ... in selection
// order, before any shuffle). The id stays with the test when the order is shuffled.
struct SelectedTest {
  std::size_t id = 0;
  const TestDescriptor* desc = nullptr;
};

// Move-only: the tests point into `descriptors`, which a move leaves where it is.
struct PreparedRun {
  PreparedRun() = default;
  PreparedRun(PreparedRun&&) = default;
  PreparedRun& operator=(PreparedRun&&) = default;
  PreparedRun(const PreparedRun&) = delete;
  PreparedRun& operator=(const PreparedRun&) = delete;

  // The selected descriptors, taken over from the registry: the run keeps one of each.
  std::vector<TestDescriptor> descriptors;
  std::vector<SelectedTest> tests;       // in run order (shuffled when a seed is given)
  std::vector<SelectedTest> benchmarks;  // only with --bench
  std::uint64_t filtered_out = 0;
  std::optional<std::uint64_t> shuffle_seed;
};

// Applies filters, skips, --exclude-should-panic, the ignored mode and then the shard (the
// tests at positions k of that selection with k % total == index); keeps registry order.
std::vector<TestDescriptor> select_tests(const RunOptions& options,
                                         std::vector<TestDescriptor> registry);

// Creates the shard status file, or updates its modification time, when sharding names one.
// Raises FatalError when it cannot.
void touch_shard_status_file(const RunOptions& options);

// Selects, converts benchmarks to tests unless --bench, numbers the tests, works out the
// seed (from the clock when shuffling without one; FatalError when the clock reads before
// 1970) and shuffles the tests list.
PreparedRun prepare_run(const RunOptions& options, std::vector<TestDescriptor> registry);

// Nanoseconds since 1970-01-01T00:00:00Z, or nothing when the clock reads before that.
using NanosClock = std::function<std::optional<std::uint64_t>()>;
// prepare_run with the clock that seeds a shuffle given explicitly (the one above reads the
// system clock).
PreparedRun prepare_run(const RunOptions& options, std::vector<TestDescriptor> registry,
                        const NanosClock& clock);

// The deterministic shuffle of a tests list for a seed.
void shuffle_tests(std::vector<SelectedTest>& tests, std::uint64_t seed);

// Lists the selected tests through a reporter made for listing. Raises IoError on a failed
// write or log file.
void list_tests(const RunOptions& options, std::vector<TestDescriptor> registry);

}  // namespace harness
