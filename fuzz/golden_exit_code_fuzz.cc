// Fuzzes the reading of `.exitcode` golden files: any text must give one number or one parse
// error, agree with an independent reading of the same grammar, and ignore white space
// around the number.
//
// The input is the file's text. parse_i32 takes it as it is; parse_exit_code, which the
// golden reader only calls on valid UTF-8, takes it when it is valid UTF-8.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "live/exit_code_text.h"
#include "live/utf8.h"
#include "live/white_space.h"

namespace {

using live::ParseIntError;
using Kind = ParseIntError::Kind;

void require(bool condition) {
  if (!condition) std::abort();
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t digit_run(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && is_digit(text[length])) ++length;
  return length;
}

// The standard library's reading of the digits after the sign: a value, or nothing when it
// lies outside the 32-bit range.
std::optional<std::int32_t> library_value(bool negative, std::string_view digits) {
  std::string text(negative ? "-" : "");
  text += digits;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return std::nullopt;
  require(error == std::errc() && end == text.data() + text.size());
  return value;
}

void check_parse_i32(std::string_view text) {
  const auto parsed = live::parse_i32(text);
  if (text.empty()) {
    require(!parsed.ok() && parsed.error().kind == Kind::Empty);
    return;
  }
  const bool signed_text = text.front() == '+' || text.front() == '-';
  const bool negative = text.front() == '-';
  const std::string_view unsigned_text = text.substr(signed_text ? 1 : 0);
  const std::string_view digits = unsigned_text.substr(0, digit_run(unsigned_text));
  const bool all_digits = !digits.empty() && digits.size() == unsigned_text.size();

  // The digits before the first stray character decide between overflow and a bad digit.
  const std::optional<std::int32_t> prefix =
      digits.empty() ? std::optional<std::int32_t>(0) : library_value(negative, digits);
  if (!prefix) {
    require(!parsed.ok());
    require(parsed.error().kind == (negative ? Kind::NegOverflow : Kind::PosOverflow));
  } else if (!all_digits) {
    require(!parsed.ok() && parsed.error().kind == Kind::InvalidDigit);
  } else {
    require(parsed.ok() && parsed.value() == *prefix);
    // The canonical spelling reads back as the same number.
    const auto again = live::parse_i32(std::to_string(parsed.value()));
    require(again.ok() && again.value() == parsed.value());
  }
  require(parsed.ok() || !parsed.error().describe().empty());
}

bool same(const harness::Result<std::int32_t, ParseIntError>& a,
          const harness::Result<std::int32_t, ParseIntError>& b) {
  if (a.ok() != b.ok()) return false;
  return a.ok() ? a.value() == b.value() : a.error() == b.error();
}

// White space of several widths: ASCII, NEL (2 bytes), ideographic space (3 bytes).
constexpr std::string_view kPadding = " \t\n\r\v\f\xC2\x85\xE3\x80\x80";

void check_parse_exit_code(std::string_view text) {
  const auto parsed = live::parse_exit_code(text);
  const std::string_view trimmed = live::trim_white_space(text);
  require(trimmed.data() >= text.data() &&
          trimmed.data() + trimmed.size() <= text.data() + text.size());
  require(live::trim_white_space(trimmed) == trimmed);
  require(same(parsed, live::parse_i32(trimmed)));
  const std::string padded = std::string(kPadding) + std::string(text) + std::string(kPadding);
  require(same(live::parse_exit_code(padded), parsed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_parse_i32(text);
  if (live::is_valid_utf8(std::span<const std::uint8_t>(data, size))) check_parse_exit_code(text);
  return 0;
}
