/*
 * Thin forwards to the harness UTF-8 routines; is_valid_utf8 views the byte span as chars without
 * copying.
 */
#include "live/utf8.h"

#include <string_view>

#include "harness/utf8.h"

namespace live {

std::string lossy_text(std::span<const std::uint8_t> bytes) {
  return harness::lossy_utf8(bytes);
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
  return harness::is_valid_utf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace live
