/*
 * Trims Unicode White_Space from both ends of UTF-8 text. trim_white_space decodes one code point
 * at a time with decode_at and tests each with is_unicode_white_space, walking forward from the
 * start and then backward from the end.
 */
#include "live/white_space.h"

#include <cstddef>
#include <cstdint>

namespace live {
namespace {

// Decodes the code point starting at `at` of valid UTF-8; returns its length in bytes.
std::size_t decode_at(std::string_view text, std::size_t at, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
    code_point = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    code_point = lead & 0x1F;
  } else {
    code_point = lead;
    return 1;
  }
  // A sequence cut off at the end of the text stops folding early, but the nominal length is still
  // returned.
  for (std::size_t k = 1; k < length && at + k < text.size(); ++k) {
    code_point = (code_point << 6) | (byte(at + k) & 0x3F);
  }
  return length;
}

bool is_continuation(char c) {
  return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    const std::size_t length = decode_at(text, begin, c);
    if (!is_unicode_white_space(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && is_continuation(text[start])) --start;
    char32_t c = 0;
    decode_at(text, start, c);
    if (!is_unicode_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace live
