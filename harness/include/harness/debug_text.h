// Diagnostic text forms of values, as failure reports and error descriptions show them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace harness {

// Quoted, escaped form of a text: "a\"b\n". Control characters show as \u{1b}, bytes that
// are not valid UTF-8 as \xff; other characters are kept.
std::string quoted(std::string_view text);
// Bytes as a bracketed, comma-separated list of decimal values: [104, 105].
std::string byte_list(std::span<const std::uint8_t> bytes);

}  // namespace harness
