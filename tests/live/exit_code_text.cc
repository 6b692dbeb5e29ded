/*
 * Turns the text of an exit-code golden file into a signed 32-bit number, or into a reason it is
 * not one. parse_exit_code trims white space and hands the rest to parse_i32, whose failures carry
 * a Kind that describe() spells out.
 */
#include "live/exit_code_text.h"

#include <limits>

#include "live/white_space.h"

namespace live {
namespace {

std::string_view kind_name(ParseIntError::Kind kind) {
  switch (kind) {
    case ParseIntError::Kind::Empty:
      return "Empty";
    case ParseIntError::Kind::InvalidDigit:
      return "InvalidDigit";
    case ParseIntError::Kind::PosOverflow:
      return "PosOverflow";
    case ParseIntError::Kind::NegOverflow:
      return "NegOverflow";
  }
  return "Empty";
}

}  // namespace

std::string ParseIntError::describe() const {
  return "ParseIntError { kind: " + std::string(kind_name(kind)) + " }";
}

harness::Result<std::int32_t, ParseIntError> parse_i32(std::string_view text) {
  using Kind = ParseIntError::Kind;
  // An empty string is Empty, but a sign with no digits after it is InvalidDigit.
  if (text.empty()) return ParseIntError{Kind::Empty};
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty()) return ParseIntError{Kind::InvalidDigit};
  }
  // Digits are taken left to right and the first fault found decides the error, so a long
  // run of digits overflows before a stray character after it is seen.
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return ParseIntError{Kind::InvalidDigit};
    const int digit = c - '0';
    if (negative) {
      // Negative numbers are built downward from zero, so -2147483648 fits even though 2147483648
      // gives PosOverflow. The check after every digit keeps the 64-bit value far from its own
      // limits.
      value = value * 10 - digit;
      if (value < std::numeric_limits<std::int32_t>::min()) {
        return ParseIntError{Kind::NegOverflow};
      }
    } else {
      value = value * 10 + digit;
      if (value > std::numeric_limits<std::int32_t>::max()) {
        return ParseIntError{Kind::PosOverflow};
      }
    }
  }
  return static_cast<std::int32_t>(value);
}

harness::Result<std::int32_t, ParseIntError> parse_exit_code(std::string_view text) {
  return parse_i32(trim_white_space(text));
}

}  // namespace live
