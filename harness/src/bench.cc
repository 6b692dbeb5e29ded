// The benchmark driver behind Bencher::iter: a calibrated sampling loop.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "harness/harness.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSampleTarget = std::chrono::milliseconds(1);
constexpr auto kTotalBudget = std::chrono::seconds(1);
constexpr std::size_t kSamples = 50;
constexpr std::uint64_t kMaxIterations = std::uint64_t{1} << 30;

double run_batch_ns(const std::function<void()>& routine, std::uint64_t iterations) {
  const Clock::time_point start = Clock::now();
  for (std::uint64_t i = 0; i < iterations; ++i) routine();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Doubles the batch until one batch takes about a sample's target time.
std::uint64_t calibrate(const std::function<void()>& routine) {
  const double target_ns = std::chrono::duration<double, std::nano>(kSampleTarget).count();
  std::uint64_t iterations = 1;
  while (iterations < kMaxIterations && run_batch_ns(routine, iterations) < target_ns) {
    iterations *= 2;
  }
  return iterations;
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

void Bencher::iter(const std::function<void()>& routine) {
  if (single_pass_) {
    routine();
    return;
  }
  const Clock::time_point start = Clock::now();
  const std::uint64_t iterations = calibrate(routine);
  std::vector<double> per_iteration_ns;
  per_iteration_ns.reserve(kSamples);
  // Slow routines take fewer samples rather than running for long; at least one is taken.
  while (per_iteration_ns.size() < kSamples &&
         (per_iteration_ns.empty() || Clock::now() - start < kTotalBudget)) {
    per_iteration_ns.push_back(run_batch_ns(routine, iterations) / static_cast<double>(iterations));
  }

  const auto [lowest, highest] =
      std::minmax_element(per_iteration_ns.begin(), per_iteration_ns.end());
  samples_.median_ns = median_of(per_iteration_ns);
  samples_.deviation_ns = *highest - *lowest;
  samples_.total_ns = 0;
  for (double sample : per_iteration_ns) samples_.total_ns += sample;
  // Bytes per iteration over nanoseconds per iteration is bytes per nanosecond, so
  // 1000 times it is megabytes per second.
  samples_.mb_per_second =
      bytes_ != 0 && samples_.median_ns > 0
          ? static_cast<std::uint64_t>(static_cast<double>(bytes_) * 1000.0 / samples_.median_ns)
          : 0;
}

}  // namespace harness
