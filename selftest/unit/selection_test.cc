// Selection, the shard, test ids, the filtered-out count, the seed and the seeded shuffle.
#include "selection.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace harness {
namespace {

// Fourteen names in alphabetical order. The tables below refer to them by position: fork tests at
// 0 and 1, golden tests at 2 to 8, pick_spec tests at 9 to 13. A substring such as "golden_list"
// therefore picks positions 3 and 4.
const std::vector<std::string> kSuiteNames = {
    "fork_invalid_src_id_rejected",
    "fork_no_context_exits_1",
    "golden_clear_psyche_none",
    "golden_list_empty",
    "golden_list_psyches_empty",
    "golden_psyche_download_exists",
    "golden_psyche_download_none",
    "golden_pulse_wait_too_short",
    "golden_unknown_cmd",
    "pick_spec_all_online_agents_emits_all_live",
    "pick_spec_one_offline_agent_emits_auto",
    "pick_spec_resolve_invalid_id_returns_error",
    "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
    "pick_spec_zero_agents_emits_prompt_new",
};

// Every descriptor built here has a body that returns success at once and keeps every other field
// at its default. Tests that need ignore, should_panic or a benchmark body set those fields
// afterwards.
TestDescriptor test_named(std::string name) {
  TestDescriptor desc;
  desc.name = std::move(name);
  desc.body = TestFunction([] { return TestResult::success(); });
  return desc;
}

// Builds a new registry on each call, in kSuiteNames order, so no case sees descriptors changed by
// an earlier selection.
std::vector<TestDescriptor> suite_registry() {
  std::vector<TestDescriptor> registry;
  for (const std::string& name : kSuiteNames) registry.push_back(test_named(name));
  return registry;
}

// Names of the descriptors that select_tests returns, in the order returned.
std::vector<std::string> names_of(const std::vector<TestDescriptor>& tests) {
  std::vector<std::string> names;
  for (const TestDescriptor& t : tests) names.push_back(t.name);
  return names;
}

// Names of the entries prepare_run returns, read through each entry's desc pointer.
std::vector<std::string> names_of(const std::vector<SelectedTest>& tests) {
  std::vector<std::string> names;
  for (const SelectedTest& t : tests) names.push_back(t.desc->name);
  return names;
}

// Turns registry positions into the expected names. Positions index kSuiteNames directly, so each
// must be below 14.
std::vector<std::string> suite_names_at(const std::vector<std::size_t>& positions) {
  std::vector<std::string> names;
  for (std::size_t p : positions) names.push_back(kSuiteNames[p]);
  return names;
}

// One row of the selection table: the filter and skip options, the exact flag and the registry
// positions expected back.
struct SelectCase {
  std::vector<std::string> filters;
  std::vector<std::string> skip;
  bool exact;
  std::vector<std::size_t> expected;  // positions in the suite registry
};

TEST(SelectTests, FiltersSkipsAndExactMatching) {
  // Filters are substrings and any one of them admits a test. The result keeps registry order
  // whatever order the filters come in, and a repeated filter adds nothing. Exact turns both
  // filters and skips into whole-name equality, so "golden_list" alone matches nothing. Skips
  // remove tests after filtering, and "_" in both lists leaves none. Matching is case-sensitive.
  // An empty filter matches every name as a substring but none exactly. "--list" is an ordinary
  // filter here and matches nothing.
  const std::vector<SelectCase> cases = {
      {{}, {}, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {{"golden_list"}, {}, false, {3, 4}},
      {{"golden_list"}, {}, true, {}},
      {{"golden_list_empty"}, {}, true, {3}},
      {{"fork", "pick"}, {}, false, {0, 1, 9, 10, 11, 12, 13}},
      {{"pick", "fork"}, {}, false, {0, 1, 9, 10, 11, 12, 13}},
      {{}, {"golden"}, false, {0, 1, 9, 10, 11, 12, 13}},
      {{}, {"golden"}, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {{},
       {"golden_unknown_cmd", "fork_no_context_exits_1"},
       true,
       {0, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13}},
      {{"golden"}, {"psyche", "list"}, false, {7, 8}},
      {{"GOLDEN"}, {}, false, {}},
      {{"_"}, {"_"}, false, {}},
      {{""}, {}, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {{""}, {}, true, {}},
      {{"--list"}, {}, false, {}},
      {{"golden_list_empty", "golden_list_empty"}, {}, true, {3}},
  };
  // Each case sets only filters, skip and exact, leaving every other option at its default.
  for (const SelectCase& c : cases) {
    RunOptions options;
    options.filters = c.filters;
    options.skip = c.skip;
    options.exact = c.exact;
    // The streamed message names the failing row, because the table has no row labels.
    EXPECT_EQ(names_of(select_tests(options, suite_registry())), suite_names_at(c.expected))
        << "filters " << testing::PrintToString(c.filters) << " skip "
        << testing::PrintToString(c.skip) << " exact " << c.exact;
  }
}

// "\xc3" is only the first byte of a two-byte UTF-8 sequence. It still matches inside the first
// name, so matching compares bytes without decoding text. "cafe" has no such byte.
TEST(SelectTests, MatchingIsByteWise) {
  std::vector<TestDescriptor> registry = {test_named("caf\xc3\xa9"), test_named("cafe")};
  RunOptions options;
  options.filters = {"\xc3"};
  EXPECT_EQ(names_of(select_tests(options, registry)), std::vector<std::string>{"caf\xc3\xa9"});
}

// The four combinations of ignore and should_panic. b also carries an ignore message, which
// IgnoredModes checks survives.
std::vector<TestDescriptor> mixed_registry() {
  std::vector<TestDescriptor> registry = {test_named("a_plain"), test_named("b_ignored"),
                                          test_named("c_panics"), test_named("d_ignored_panics")};
  registry[1].ignore = true;
  registry[1].ignore_message = "slow";
  registry[2].should_panic = ShouldPanic::yes();
  registry[3].ignore = true;
  registry[3].should_panic = ShouldPanic::with_expected("boom");
  return registry;
}

// The default mode keeps all four tests, and the ignored ones stay flagged.
TEST(SelectTests, IgnoredModes) {
  RunOptions options;
  const auto skip = select_tests(options, mixed_registry());
  EXPECT_EQ(names_of(skip),
            (std::vector<std::string>{"a_plain", "b_ignored", "c_panics", "d_ignored_panics"}));
  EXPECT_TRUE(skip[1].ignore) << "Skip keeps ignored tests, still marked";

  // Include keeps all four and clears every ignore flag, so the ignored tests run like the others.
  options.ignored = IgnoredMode::Include;
  const auto include = select_tests(options, mixed_registry());
  ASSERT_EQ(include.size(), 4u);
  for (const TestDescriptor& d : include) EXPECT_FALSE(d.ignore) << d.name;

  // Only keeps just the ignored tests, b and d. It clears their flag but leaves the message "slow"
  // untouched.
  options.ignored = IgnoredMode::Only;
  const auto only = select_tests(options, mixed_registry());
  EXPECT_EQ(names_of(only), (std::vector<std::string>{"b_ignored", "d_ignored_panics"}));
  for (const TestDescriptor& d : only) EXPECT_FALSE(d.ignore) << d.name;
  EXPECT_EQ(only[0].ignore_message, "slow") << "only the flag is cleared";

  // The suite registry has no ignored test, so Only selects nothing from it.
  EXPECT_TRUE(select_tests(options, suite_registry()).empty());
}

// exclude_should_panic removes c and d before the ignored mode applies.
TEST(SelectTests, ExcludeShouldPanicRunsBeforeIgnoredMode) {
  RunOptions options;
  options.exclude_should_panic = true;
  EXPECT_EQ(names_of(select_tests(options, mixed_registry())),
            (std::vector<std::string>{"a_plain", "b_ignored"}));
  // With Only, d is already gone even though it is ignored, so b is the only test left. If the
  // steps ran the other way round, d would still be excluded but for a different reason, so this
  // line alone does not prove the order; the sharded variant further down does.
  options.ignored = IgnoredMode::Only;
  EXPECT_EQ(names_of(select_tests(options, mixed_registry())),
            std::vector<std::string>{"b_ignored"});
}

// filtered_out is the registry size minus the selection size. Ids run 0..n-1 over the selected
// tests. Without a seed or shuffle there is no shuffle seed.
TEST(PrepareRun, FilteredOutCountAndIds) {
  RunOptions options;
  PreparedRun all = prepare_run(options, suite_registry());
  EXPECT_EQ(all.filtered_out, 0u);
  EXPECT_FALSE(all.shuffle_seed.has_value());
  EXPECT_EQ(names_of(all.tests), kSuiteNames);
  for (std::size_t i = 0; i < all.tests.size(); ++i) EXPECT_EQ(all.tests[i].id, i);

  options.filters = {"fork"};
  PreparedRun fork = prepare_run(options, suite_registry());
  // "fork" selects positions 0 and 1, so 14 - 2 = 12 are filtered out.
  EXPECT_EQ(fork.filtered_out, 12u);
  ASSERT_EQ(fork.tests.size(), 2u);
  EXPECT_EQ(fork.tests[1].id, 1u) << "ids number the selected tests, not registry positions";

  options.filters = {"--list"};
  // "--list" matches no name, so all 14 count as filtered out.
  EXPECT_EQ(prepare_run(options, suite_registry()).filtered_out, 14u);
}

// b_bench gets a benchmark body that counts its calls. The lambda captures bench_calls by
// reference, so the caller's counter must outlive every call of that body.
std::vector<TestDescriptor> registry_with_benchmark(int& bench_calls) {
  std::vector<TestDescriptor> registry = {test_named("a_test"), test_named("b_bench"),
                                          test_named("c_test")};
  registry[1].body = BenchFunction([&bench_calls](Bencher&) { ++bench_calls; });
  return registry;
}

// Without run_benchmarks, the benchmark becomes an ordinary test in the normal list. It keeps its
// position and id 1, and its body becomes a TestFunction. Preparing the run does not call the
// bench body. Calling the new test body runs it exactly once, moving the counter from 0 to 1, and
// reports success.
TEST(PrepareRun, BenchmarkRunsOnceAsATestWithoutBench) {
  int bench_calls = 0;
  RunOptions options;
  PreparedRun run = prepare_run(options, registry_with_benchmark(bench_calls));
  EXPECT_TRUE(run.benchmarks.empty());
  ASSERT_EQ(names_of(run.tests), (std::vector<std::string>{"a_test", "b_bench", "c_test"}));
  EXPECT_EQ(run.tests[1].id, 1u);
  ASSERT_FALSE(run.tests[1].desc->is_benchmark());
  EXPECT_EQ(bench_calls, 0);
  EXPECT_TRUE(std::get<TestFunction>(run.tests[1].desc->body)().ok());
  EXPECT_EQ(bench_calls, 1);
}

// With run_benchmarks set and run_tests cleared, the benchmark goes to the separate benchmarks
// list. It keeps id 1, its position in the whole selection. The other two tests still fill tests,
// and nothing counts as filtered out. The seed of 5 is given but not checked here.
TEST(PrepareRun, BenchKeepsBenchmarksApartWithTheirIds) {
  int bench_calls = 0;
  RunOptions options;
  options.run_benchmarks = true;
  options.run_tests = false;
  options.shuffle_seed = 5;
  PreparedRun run = prepare_run(options, registry_with_benchmark(bench_calls));
  ASSERT_EQ(run.benchmarks.size(), 1u);
  EXPECT_EQ(run.benchmarks[0].id, 1u);
  EXPECT_TRUE(run.benchmarks[0].desc->is_benchmark());
  EXPECT_EQ(run.tests.size(), 2u);
  EXPECT_EQ(run.filtered_out, 0u);
}

// Adds a failure if it is ever called; the return value exists only to satisfy the clock's type.
// Passing it proves that no shuffle, or a given seed, never reads the clock.
const NanosClock kNoClock = []() -> std::optional<std::uint64_t> {
  ADD_FAILURE() << "the clock must not be read";
  return 1;
};

// No seed and no shuffle flag give no seed, and the clock is not read.
TEST(PrepareRun, SeedFromOptionFromClockOrNone) {
  RunOptions options;
  EXPECT_FALSE(prepare_run(options, suite_registry(), kNoClock).shuffle_seed.has_value());

  options.shuffle_seed = 42;  // a given seed shuffles even without --shuffle
  EXPECT_EQ(prepare_run(options, suite_registry(), kNoClock).shuffle_seed, 42u);

  // With both a seed and the shuffle flag, the given seed wins and the clock is still not read.
  options.shuffle = true;
  EXPECT_EQ(prepare_run(options, suite_registry(), kNoClock).shuffle_seed, 42u);

  // With the seed cleared and shuffle on, the clock's reading becomes the seed as is. The
  // resulting order is pinned for that value.
  options.shuffle_seed.reset();
  const NanosClock fixed = [] { return std::optional<std::uint64_t>(1234567890123456789ULL); };
  PreparedRun clocked = prepare_run(options, suite_registry(), fixed);
  EXPECT_EQ(clocked.shuffle_seed, 1234567890123456789ULL);
  EXPECT_EQ(names_of(clocked.tests),
            suite_names_at({7, 13, 0, 2, 9, 3, 11, 10, 1, 4, 12, 5, 6, 8}));

  // A clock that returns no value stands for a time before the epoch. prepare_run must throw
  // FatalError with this exact message rather than run unshuffled. The ADD_FAILURE after the call
  // catches a missing throw.
  const NanosClock before_epoch = [] { return std::optional<std::uint64_t>(); };
  try {
    (void)prepare_run(options, suite_registry(), before_epoch);
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message(), "Failed to get system time");
  }
}

// Shard index of total with no status file, all other options at their defaults.
RunOptions sharded(std::size_t index, std::size_t total) {
  RunOptions options;
  options.shard = Shard{index, total, std::nullopt};
  return options;
}

// One shard row: filters, shard index and total, and the expected registry positions.
struct ShardCase {
  std::vector<std::string> filters;
  std::size_t index;
  std::size_t total;
  std::vector<std::size_t> expected;  // positions in the suite registry
};

TEST(SelectTests, ShardTakesEveryTotalthTestOfTheSelection) {
  // A shard takes the tests whose position in the selection, counted from 0, leaves remainder
  // index when divided by total. For example, 2 of 3 over all 14 takes 2, 5, 8, 11. An index past
  // the selection, as in 14 of 20, takes nothing. With "fork" and "pick" the selection is 0, 1, 9,
  // 10, 11, 12, 13. Shard 0 of 3 then takes selection positions 0, 3 and 6, which are registry
  // positions 0, 10 and 13.
  const std::vector<ShardCase> cases = {
      {{}, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {{}, 0, 3, {0, 3, 6, 9, 12}},
      {{}, 1, 3, {1, 4, 7, 10, 13}},
      {{}, 2, 3, {2, 5, 8, 11}},
      {{}, 4, 5, {4, 9}},
      {{}, 13, 14, {13}},
      {{}, 14, 20, {}},
      // Positions count within the selection, not the registry.
      {{"fork", "pick"}, 0, 3, {0, 10, 13}},
      {{"fork", "pick"}, 1, 3, {1, 11}},
      {{"fork", "pick"}, 2, 3, {9, 12}},
      {{"golden_list"}, 1, 2, {4}},
      {{"--list"}, 0, 2, {}},
  };
  // Each row starts from the sharded options and adds its filters.
  for (const ShardCase& c : cases) {
    RunOptions options = sharded(c.index, c.total);
    options.filters = c.filters;
    EXPECT_EQ(names_of(select_tests(options, suite_registry())), suite_names_at(c.expected))
        << "filters " << testing::PrintToString(c.filters) << " shard " << c.index << " of "
        << c.total;
  }
}

TEST(SelectTests, ShardsSplitTheSelectionIntoDisjointSharesThatCoverIt) {
  // Checked with no filter, 14 tests, and with "pick" plus "golden_p", positions 5 to 7 and 9 to
  // 13, 8 tests. Totals run from 1 to 5.
  for (const std::vector<std::string>& filters :
       {std::vector<std::string>{}, std::vector<std::string>{"pick", "golden_p"}}) {
    RunOptions unsharded;
    unsharded.filters = filters;
    const std::vector<std::string> all = names_of(select_tests(unsharded, suite_registry()));
    for (std::size_t total = 1; total <= 5; ++total) {
      // A multiset, so a test that lands in two shares shows up as an extra copy instead of
      // merging away.
      std::multiset<std::string> union_of_shares;
      for (std::size_t index = 0; index < total; ++index) {
        RunOptions options = sharded(index, total);
        options.filters = filters;
        const std::vector<std::string> share = names_of(select_tests(options, suite_registry()));
        // The suite's names are registered in alphabetical order.
        EXPECT_TRUE(std::is_sorted(share.begin(), share.end())) << "registry order";
        // Shares differ in size by at most one. For 14 tests over 5 shards, each share has 2 or 3
        // tests.
        EXPECT_LE(share.size(), all.size() / total + 1);
        EXPECT_GE(share.size(), all.size() / total);
        union_of_shares.insert(share.begin(), share.end());
      }
      // Together the shares must reproduce the unsharded selection exactly, with no test lost or
      // repeated.
      EXPECT_EQ(union_of_shares, std::multiset<std::string>(all.begin(), all.end()))
          << "total " << total;
    }
  }
}

// Only leaves b and d, and shard 1 of 2 of that takes d. Sharding the registry first would take b
// and d instead.
TEST(SelectTests, ShardComesAfterTheIgnoredModeAndShouldPanicExclusion) {
  RunOptions options = sharded(1, 2);
  options.ignored = IgnoredMode::Only;
  EXPECT_EQ(names_of(select_tests(options, mixed_registry())),
            std::vector<std::string>{"d_ignored_panics"});

  // exclude_should_panic leaves a and b, and shard 1 of 2 takes b.
  options = sharded(1, 2);
  options.exclude_should_panic = true;
  EXPECT_EQ(names_of(select_tests(options, mixed_registry())),
            std::vector<std::string>{"b_ignored"});
}

TEST(PrepareRun, OtherShardsCountAsFilteredOutAndIdsNumberTheShare) {
  // Shard index of 5 takes positions index, index + 5 and index + 10 while they stay below 14.
  // Shards 0 to 3 get three tests and shard 4 gets 4 and 9. The rest count as filtered out, 11 or
  // 12.
  for (std::size_t index = 0; index < 5; ++index) {
    PreparedRun run = prepare_run(sharded(index, 5), suite_registry());
    const std::size_t expected_size = index < 4 ? 3 : 2;  // 14 = 3 + 3 + 3 + 3 + 2
    ASSERT_EQ(run.tests.size(), expected_size) << "shard " << index;
    EXPECT_EQ(run.filtered_out, 14u - expected_size) << "shard " << index;
    for (std::size_t i = 0; i < run.tests.size(); ++i) {
      // Ids number the share from 0, not the registry. Entry i of shard index is registry position
      // index + 5 * i.
      EXPECT_EQ(run.tests[i].id, i);
      EXPECT_EQ(run.tests[i].desc->name, kSuiteNames[index + 5 * i]);
    }
  }
}

// Shard 1 of 3 is 1, 4, 7, 10, 13. Seed 42 reorders those five, and sorting them back gives the
// same set, so the shuffle runs after sharding and only within the share.
TEST(PrepareRun, ShuffleOrdersOnlyTheShare) {
  RunOptions options = sharded(1, 3);
  options.shuffle_seed = 42;
  PreparedRun run = prepare_run(options, suite_registry());
  std::vector<std::string> shuffled = names_of(run.tests);
  EXPECT_FALSE(std::is_sorted(shuffled.begin(), shuffled.end()))
      << testing::PrintToString(shuffled);
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, suite_names_at({1, 4, 7, 10, 13}));
}

// Each test gets its own new temporary directory, removed in TearDown with any error ignored. The
// ASSERT in SetUp stops the test when the directory cannot be made.
class ShardStatusFile : public testing::Test {
 protected:
  void SetUp() override {
    auto dir = platform::create_unique_dir(platform::temp_dir(), "shard-status-", 8);
    ASSERT_TRUE(dir.ok());
    dir_ = dir.value();
  }
  void TearDown() override { (void)platform::remove_tree(dir_); }

  // Shard 0 of 2, with or without a status file path.
  static RunOptions naming(std::optional<std::string> status_file) {
    RunOptions options;
    options.shard = Shard{0, 2, std::move(status_file)};
    return options;
  }

  std::string dir_;
};

// A missing status file is created empty.
TEST_F(ShardStatusFile, IsCreatedWhenMissing) {
  const std::string path = platform::join_path(dir_, "status");
  touch_shard_status_file(naming(path));
  ASSERT_TRUE(platform::path_exists(path));
  EXPECT_TRUE(platform::read_file(path).value().empty());
}

// The modification time is set ten years back. After the touch it must be more than a day later
// than that, and the content "kept" must be unchanged, so the file is not truncated.
TEST_F(ShardStatusFile, ExistingFileKeepsItsContentAndGetsANewModificationTime) {
  const std::string path = platform::join_path(dir_, "status");
  ASSERT_TRUE(platform::write_file(path, "kept").ok());
  namespace fs = std::filesystem;
  const fs::file_time_type long_ago =
      fs::file_time_type::clock::now() - std::chrono::hours(24 * 3650);
  fs::last_write_time(path, long_ago);
  touch_shard_status_file(naming(path));
  EXPECT_GT(fs::last_write_time(path), long_ago + std::chrono::hours(24));
  EXPECT_EQ(platform::read_file(path).value(), platform::Bytes({'k', 'e', 'p', 't'}));
}

// The parent directory "missing" does not exist, so creating the file fails. The fatal message
// quotes the path in backticks and ends with the system's error text and code.
TEST_F(ShardStatusFile, FailureIsFatal) {
  const std::string path = platform::join_path(dir_, "missing/status");
  try {
    touch_shard_status_file(naming(path));
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
#ifdef _WIN32
    // The system's own text: it differs between Windows versions, languages and wine.
    const std::string error = OsError(ERROR_PATH_NOT_FOUND).message() + " (os error 3)";
#else
    const std::string error = "No such file or directory (os error 2)";
#endif
    EXPECT_EQ(e.message(), "failed to touch TEST_SHARD_STATUS_FILE `" + path + "`: " + error);
  }
  // The failed touch leaves no file behind.
  EXPECT_FALSE(platform::path_exists(path));
}

// No path, or no shard at all, must touch nothing.
TEST_F(ShardStatusFile, NothingIsTouchedWithoutAPathOrWithoutSharding) {
  touch_shard_status_file(naming(std::nullopt));
  touch_shard_status_file(RunOptions{});
  EXPECT_FALSE(platform::path_exists(platform::join_path(dir_, "status")));
}

// Orders computed once by an independent model of the shuffle; they change only when the
// algorithm does.
struct PinnedOrder {
  // The seed given through shuffle_seed.
  std::uint64_t seed;
  // Expected order as registry positions, first entry run first.
  std::vector<std::size_t> order;  // positions in the suite registry
};

// Covers seed 0, small seeds, and the largest 64-bit seed.
TEST(Shuffle, PinnedOrdersOverTheSuiteNames) {
  const std::vector<PinnedOrder> pinned = {
      {0, {12, 13, 3, 9, 8, 1, 6, 5, 7, 4, 10, 11, 2, 0}},
      {1, {5, 1, 4, 12, 10, 13, 11, 7, 0, 6, 2, 8, 9, 3}},
      {42, {7, 10, 6, 5, 2, 12, 0, 9, 4, 3, 13, 11, 8, 1}},
      {18446744073709551615ULL, {4, 10, 8, 2, 13, 3, 0, 5, 12, 6, 7, 9, 1, 11}},
  };
  for (const PinnedOrder& p : pinned) {
    RunOptions options;
    options.shuffle_seed = p.seed;
    PreparedRun run = prepare_run(options, suite_registry());
    EXPECT_EQ(names_of(run.tests), suite_names_at(p.order)) << "seed " << p.seed;
    // Ids stay with their tests: they are registry (selection) positions here.
    for (std::size_t i = 0; i < run.tests.size(); ++i) {
      // Ids are assigned before shuffling and move with their tests. With no filter each id equals
      // the registry position, so the ids follow the pinned order.
      EXPECT_EQ(run.tests[i].id, p.order[i]) << "seed " << p.seed << " position " << i;
    }
  }
}

// Same seed 42 over the seven fork and pick tests; the expected order is built from selection
// indices mapped to registry positions.
TEST(Shuffle, DependsOnTheSelectedNames) {
  RunOptions options;
  options.shuffle_seed = 42;
  options.filters = {"fork", "pick"};
  PreparedRun run = prepare_run(options, suite_registry());
  // Over the seven fork and pick tests: positions 0, 1, 9..13 of the registry.
  const std::vector<std::size_t> selected = {0, 1, 9, 10, 11, 12, 13};
  std::vector<std::size_t> expected;
  // Selection index 1 runs first: registry position 1, then selection 5, which is registry
  // position 12, and so on.
  for (std::size_t i : {1, 5, 2, 0, 4, 3, 6}) expected.push_back(selected[i]);
  EXPECT_EQ(names_of(run.tests), suite_names_at(expected));
}

// Zero and one test must pass through shuffle_tests unchanged.
TEST(Shuffle, EmptyAndSingleLists) {
  std::vector<SelectedTest> none;
  shuffle_tests(none, 3);
  EXPECT_TRUE(none.empty());
  const TestDescriptor only = test_named("only");
  // The entry holds id 0 and a pointer to only, which outlives the vector.
  std::vector<SelectedTest> one = {{0, &only}};
  shuffle_tests(one, 3);
  EXPECT_EQ(one[0].desc->name, "only");
}

}  // namespace
}  // namespace harness
