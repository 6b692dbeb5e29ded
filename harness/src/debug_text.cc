// Diagnostic text forms of values: quoted texts and byte lists.
#include "harness/debug_text.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "harness/utf8.h"

namespace harness {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_hex(std::string& out, std::uint32_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), kHexDigits[value & 0xf]);
    value >>= 4;
  } while (value != 0);
  out += digits;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const Utf8Sequence decoded = next_utf8_sequence(text);
    if (!decoded.valid) {
      // A byte that is not part of valid UTF-8 is shown as itself, in hexadecimal.
      const auto byte = static_cast<unsigned char>(text[0]);
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xf];
      text.remove_prefix(1);
      continue;
    }
    const std::uint32_t c = decoded.code_point;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        // Control characters, C0, DEL and C1, would act on the terminal instead of showing.
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
          out += "\\u{";
          append_hex(out, c);
          out += "}";
        } else {
          out.append(text.substr(0, decoded.length));
        }
    }
    text.remove_prefix(decoded.length);
  }
  out += "\"";
  return out;
}

std::string byte_list(std::span<const std::uint8_t> bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(bytes[i]);
  }
  out += "]";
  return out;
}

}  // namespace harness
