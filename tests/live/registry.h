// The suite's test registry, as the entry routine hands it to the harness.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "harness/harness.h"

namespace live {

// Where a test function's name stands in the suite's source file.
struct TestSpan {
  std::string_view name;
  std::uint64_t line = 0;
  std::uint64_t start_col = 0;
  std::uint64_t end_col = 0;
};

// The fourteen live tests, ordered by name in byte order.
std::vector<harness::TestDescriptor> live_registry();

}  // namespace live
