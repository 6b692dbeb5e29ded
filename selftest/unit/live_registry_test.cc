// The registry of the fourteen live tests, and the source spans it claims, checked against
// the suite's source file as it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "live/project_paths.h"
#include "live/registry.h"

namespace {

// The fourteen names in byte order.
const std::vector<std::string> kNames = {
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

// Reads in binary mode so the lines keep any CR. If the open fails, EXPECT records it and an empty
// list comes back, so each span check then fails its ASSERT.
std::vector<std::string> source_lines() {
  std::ifstream file(live::project_root() + "/tests/golden_live.cc", std::ios::binary);
  EXPECT_TRUE(file) << "cannot open the suite's source";
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The names must equal kNames, and must be in sorted order.
TEST(LiveRegistry, HoldsTheFourteenTestsInByteOrderOfName) {
  const std::vector<harness::TestDescriptor> registry = live::live_registry();
  std::vector<std::string> names;
  for (const auto& descriptor : registry) names.push_back(descriptor.name);
  EXPECT_EQ(names, kNames);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

// No entry is ignored, expected to fail, compile-checked or a benchmark, and each one points at
// the suite's one source file.
TEST(LiveRegistry, EveryEntryIsAPlainIntegrationTest) {
  for (const harness::TestDescriptor& descriptor : live::live_registry()) {
    SCOPED_TRACE(descriptor.name);
    EXPECT_FALSE(descriptor.ignore);
    EXPECT_FALSE(descriptor.ignore_message.has_value());
    EXPECT_FALSE(descriptor.should_panic.expected_to_fail());
    EXPECT_EQ(descriptor.compile_check, harness::CompileCheck::None);
    EXPECT_EQ(descriptor.kind, harness::TestKind::Integration);
    EXPECT_FALSE(descriptor.is_benchmark());
#ifdef _WIN32
    EXPECT_EQ(descriptor.source_path, "tests\\golden_live.cc");
#else
    EXPECT_EQ(descriptor.source_path, "tests/golden_live.cc");
#endif
  }
}

// Each span must mark the test function's name where it is defined in the source, whatever
// lines were added or removed above it since.
TEST(LiveRegistry, SpansPointAtEachTestFunctionsNameInTheSource) {
  const std::vector<std::string> lines = source_lines();
  for (const harness::TestDescriptor& descriptor : live::live_registry()) {
    SCOPED_TRACE(descriptor.name);
    // A definition counts only when the line starts with it. Line numbers are 1-based, hence i +
    // 1.
    const std::string definition = "void " + descriptor.name + "(";
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(definition, 0) == 0) found.push_back(i + 1);
    }
    ASSERT_EQ(found.size(), 1u) << "definitions of " << definition;
    EXPECT_EQ(descriptor.start_line, found[0]);
    EXPECT_EQ(descriptor.end_line, descriptor.start_line);
    const std::string& line = lines[found[0] - 1];
    ASSERT_GE(descriptor.start_col, 1u);
    // Columns are 1-based, and end_col lies just past the name. For "void f(" start_col is 6, the
    // '(' is at column 7, and end_col is 7.
    EXPECT_EQ(line.substr(descriptor.start_col - 1, descriptor.name.size()), descriptor.name);
    EXPECT_EQ(line[descriptor.start_col + descriptor.name.size() - 1], '(');
    EXPECT_EQ(descriptor.end_col, descriptor.start_col + descriptor.name.size());
  }
}

}  // namespace
