// Time and memory of the failure view of two outputs that differ (harness/text_diff.h):
//   1. two 1 MiB outputs of about 20,000 lines that differ in 100 scattered lines;
//   2. two completely different 10 MiB outputs, where the line-by-line search gives up.
// Prints the median of several runs of each and the peak resident memory the views added.
// Usage: diff_bench [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "harness/text_diff.h"

namespace {

// A line of about 50 bytes that is different for every `seed` and `index`.
std::string line(unsigned seed, unsigned index) {
  return "agent-" + std::to_string(seed) + "-" + std::to_string(index) +
         "\toffline\tlast seen 3 hours ago\tpid " + std::to_string(index * 7919u % 100000u) + "\n";
}

std::string output(unsigned seed, std::size_t bytes) {
  std::string text;
  for (unsigned i = 0; text.size() < bytes; ++i) text += line(seed, i);
  return text;
}

// The same output with 100 of its lines changed, spread evenly.
std::string with_changed_lines(const std::string& text, std::size_t changes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < changes; ++i)
    lines[(i * 2 + 1) * lines.size() / (changes * 2)] = "changed\n";
  std::string changed;
  for (const std::string& l : lines) changed += l;
  return changed;
}

// The process's peak resident set in KiB (Linux), 0 where it cannot be read.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      long value = 0;
      status >> value;
      return value;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

double median_ms(const std::string& expected, const std::string& actual, int runs,
                 std::size_t& view_bytes) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::string view = harness::render_difference(
        expected, actual, {"tests/golden/live/big.stdout", "kiv's standard output"});
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    view_bytes = view.size();
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::string small = output(1, 1 << 20);
  const std::string small_changed = with_changed_lines(small, 100);
  const std::string big = output(2, 10 << 20);
  const std::string big_other = output(3, 10 << 20);
  const long baseline_kib = peak_rss_kib();

  std::size_t view_bytes = 0;
  const double scattered = median_ms(small, small_changed, runs, view_bytes);
  std::printf("1 MiB, %zu lines, 100 lines changed: median %.2f ms, view %zu bytes\n",
              static_cast<std::size_t>(std::count(small.begin(), small.end(), '\n')), scattered,
              view_bytes);
  const double different = median_ms(big, big_other, runs, view_bytes);
  std::printf("10 MiB, completely different: median %.2f ms, view %zu bytes\n", different,
              view_bytes);
  std::printf("peak memory added by the views: %ld KiB (inputs: %zu KiB)\n",
              peak_rss_kib() - baseline_kib,
              (small.size() + small_changed.size() + big.size() + big_other.size()) / 1024);
}
