#include "live/golden_files.h"

#include <limits>

#include "harness/check.h"
#include "harness/platform.h"
#include "live/project_paths.h"
#include "live/utf8.h"
#include "live/white_space.h"

namespace live {
namespace platform = harness::platform;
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

[[noreturn]] void fail_to_read(const std::string& path, const harness::OsError& error,
                               std::source_location where) {
  harness::fail("Failed to read " + path + ": " + error.display(), where);
}

Bytes read_golden(const std::string& path, std::source_location where) {
  auto bytes = platform::read_file(path);
  if (!bytes.ok()) fail_to_read(path, bytes.error(), where);
  return std::move(bytes).value();
}

}  // namespace

std::string ParseIntError::describe() const {
  return "ParseIntError { kind: " + std::string(kind_name(kind)) + " }";
}

harness::Result<std::int32_t, ParseIntError> parse_i32(std::string_view text) {
  using Kind = ParseIntError::Kind;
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

std::string golden_dir() {
  return platform::join_path(project_root(), "tests/golden/live");
}

Bytes golden_stdout_in(const std::string& dir, std::string_view name, std::source_location where) {
  return read_golden(platform::join_path(dir, std::string(name) + ".stdout"), where);
}

std::int32_t golden_exit_code_in(const std::string& dir, std::string_view name,
                                 std::source_location where) {
  const std::string path = platform::join_path(dir, std::string(name) + ".exitcode");
  const Bytes bytes = read_golden(path, where);
  if (!is_valid_utf8(bytes)) {
    fail_to_read(
        path, harness::OsError::custom("InvalidData", "stream did not contain valid UTF-8"), where);
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return harness::unwrap(parse_exit_code(text), where);
}

Bytes golden_stdout(std::string_view name, std::source_location where) {
  return golden_stdout_in(golden_dir(), name, where);
}

std::int32_t golden_exit_code(std::string_view name, std::source_location where) {
  return golden_exit_code_in(golden_dir(), name, where);
}

}  // namespace live
