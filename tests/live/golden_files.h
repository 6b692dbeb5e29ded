// Golden files: expectations stored as data under tests/golden/live, one file per value.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "live/command.h"
#include "live/exit_code_text.h"

namespace live {

// The project root joined with "tests/golden/live"; fixed by the build.
std::string golden_dir();

// The golden files of `name` in `dir`. Unreadable files fail the test with "Failed to read
// <path>: <reason>" (an `.exitcode` that is not UTF-8 counts as unreadable); an `.exitcode`
// that does not parse fails it with the unwrap report of the parse error.
Bytes golden_stdout_in(const std::string& dir, std::string_view name,
                       std::source_location where = std::source_location::current());
std::int32_t golden_exit_code_in(const std::string& dir, std::string_view name,
                                 std::source_location where = std::source_location::current());

// The same, in the golden directory.
Bytes golden_stdout(std::string_view name,
                    std::source_location where = std::source_location::current());
std::int32_t golden_exit_code(std::string_view name,
                              std::source_location where = std::source_location::current());

}  // namespace live
