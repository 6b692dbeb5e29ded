// The text of an `.exitcode` golden file and the number it holds. Apart from the rest of the
// golden-file code so that it can be built alone (the exit-code fuzz target does).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "harness/result.h"

namespace live {

// Why the text of an `.exitcode` file is not a 32-bit decimal integer.
struct ParseIntError {
  enum class Kind { Empty, InvalidDigit, PosOverflow, NegOverflow };
  Kind kind = Kind::Empty;

  // "ParseIntError { kind: Empty }"
  std::string describe() const;
  bool operator==(const ParseIntError&) const = default;
};

// An optional sign and one or more digits, nothing else, within the signed 32-bit range.
harness::Result<std::int32_t, ParseIntError> parse_i32(std::string_view text);

// The number an `.exitcode` file holds: its text trimmed of Unicode white space, then parsed.
harness::Result<std::int32_t, ParseIntError> parse_exit_code(std::string_view text);

}  // namespace live
