// Which tests take part and in which order: filters, skips, the ignored mode, this process's
// shard, test ids and the seeded shuffle.
#include "selection.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "siphash.h"

namespace harness {
namespace {

bool matches(std::string_view name, std::string_view filter, bool exact) {
  return exact ? name == filter : name.find(filter) != std::string_view::npos;
}

bool matches_any(std::string_view name, const std::vector<std::string>& filters, bool exact) {
  return std::any_of(filters.begin(), filters.end(),
                     [&](const std::string& filter) { return matches(name, filter, exact); });
}

// Without --bench a benchmark still runs, once, as a plain test does.
TestFunction bench_as_test(BenchFunction bench) {
  return [bench = std::move(bench)]() {
    Bencher bencher;
    bencher.set_single_pass(true);
    bench(bencher);
    return TestResult::success();
  };
}

// The names' hash ties the shuffled order to the set of names as well as to the seed, so the
// same seed gives a different order for a different selection.
std::uint64_t names_hash(const std::vector<SelectedTest>& tests) {
  SipHasher13 hasher;
  hasher.write_u64(tests.size());
  for (const SelectedTest& test : tests) {
    hasher.write_u64(2);
    hasher.write(test.desc->name);
    hasher.write_u8(0xFF);
    hasher.write_u64(0);
  }
  return hasher.finish();
}

class ShuffleDraws {
 public:
  ShuffleDraws(std::uint64_t seed, std::uint64_t extra) : state_(seed), extra_(extra) {}

  std::uint64_t next() {
    SipHasher13 hasher;
    hasher.write_u64(state_);
    hasher.write_u64(extra_);
    state_ = hasher.finish();
    return state_;
  }

 private:
  std::uint64_t state_;
  std::uint64_t extra_;
};

// Round robin over positions: shares differ in size by at most one, and the processes of one
// sharded run, which all compute the same selection, split it without talking to each other.
std::vector<TestDescriptor> shard_of(std::vector<TestDescriptor> selected, const Shard& shard) {
  std::vector<TestDescriptor> share;
  for (std::size_t k = 0; k < selected.size(); ++k) {
    if (k % shard.total == shard.index) share.push_back(std::move(selected[k]));
  }
  return share;
}

}  // namespace

std::vector<TestDescriptor> select_tests(const RunOptions& options,
                                         std::vector<TestDescriptor> registry) {
  std::erase_if(registry, [&](const TestDescriptor& desc) {
    if (!options.filters.empty() && !matches_any(desc.name, options.filters, options.exact)) {
      return true;
    }
    if (!options.skip.empty() && matches_any(desc.name, options.skip, options.exact)) {
      return true;
    }
    if (options.exclude_should_panic && desc.should_panic.expected_to_fail()) return true;
    return options.ignored == IgnoredMode::Only && !desc.ignore;
  });
  if (options.ignored != IgnoredMode::Skip) {
    for (TestDescriptor& desc : registry) desc.ignore = false;
  }
  if (options.shard) return shard_of(std::move(registry), *options.shard);
  return registry;
}

void touch_shard_status_file(const RunOptions& options) {
  if (!options.shard || !options.shard->status_file) return;
  const std::string& path = *options.shard->status_file;
  if (const Status<> touched = platform::touch_file(path); !touched.ok()) {
    throw FatalError("failed to touch TEST_SHARD_STATUS_FILE `" + path +
                     "`: " + touched.error().display());
  }
}

PreparedRun prepare_run(const RunOptions& options, std::vector<TestDescriptor> registry,
                        const NanosClock& clock) {
  const std::size_t registry_size = registry.size();
  PreparedRun run;
  run.descriptors = select_tests(options, std::move(registry));

  std::size_t next_id = 0;
  const auto benchmark_count = static_cast<std::size_t>(std::count_if(
      run.descriptors.begin(), run.descriptors.end(),
      [&](const TestDescriptor& d) { return d.is_benchmark() && options.run_benchmarks; }));
  run.tests.reserve(run.descriptors.size() - benchmark_count);
  run.benchmarks.reserve(benchmark_count);
  for (TestDescriptor& desc : run.descriptors) {
    if (desc.is_benchmark() && !options.run_benchmarks) {
      desc.body = bench_as_test(std::get<BenchFunction>(std::move(desc.body)));
    }
    (desc.is_benchmark() ? run.benchmarks : run.tests).push_back(SelectedTest{next_id++, &desc});
  }
  run.filtered_out = registry_size - run.tests.size() - run.benchmarks.size();

  if (options.shuffle_seed) {
    run.shuffle_seed = options.shuffle_seed;
  } else if (options.shuffle) {
    const std::optional<std::uint64_t> now = clock();
    if (!now) throw FatalError("Failed to get system time");
    run.shuffle_seed = now;
  }
  if (run.shuffle_seed) shuffle_tests(run.tests, *run.shuffle_seed);
  return run;
}

PreparedRun prepare_run(const RunOptions& options, std::vector<TestDescriptor> registry) {
  return prepare_run(options, std::move(registry), platform::unix_time_nanos);
}

void shuffle_tests(std::vector<SelectedTest>& tests, std::uint64_t seed) {
  ShuffleDraws draws(seed, names_hash(tests));
  const std::size_t n = tests.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t r = draws.next();
    const std::size_t j = i + static_cast<std::size_t>(r % (n - i));
    std::swap(tests[i], tests[j]);
  }
}

}  // namespace harness
