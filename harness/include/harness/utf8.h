// UTF-8 as the harness and the suites read it: validity, and the lossy text view that
// replaces each maximal subpart of an ill-formed sequence with one U+FFFD (the substitution
// Unicode recommends).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace harness {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The sequence at the start of non-empty `bytes`: a whole well-formed character (`valid`,
// with its code point), or the maximal subpart of an ill-formed one, at least one byte.
struct Utf8Sequence {
  std::size_t length = 0;
  bool valid = false;
  std::uint32_t code_point = 0;  // only when valid
};
Utf8Sequence next_utf8_sequence(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Valid input comes back unchanged; no line-end conversion, no trimming.
std::string lossy_utf8(std::string_view bytes);
std::string lossy_utf8(std::span<const std::uint8_t> bytes);

}  // namespace harness
