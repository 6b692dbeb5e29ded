// The text view of an output stream, and the validity test the golden files need.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace live {

// The bytes decoded as UTF-8: valid input comes back unchanged, and each maximal subpart of
// an ill-formed sequence becomes one U+FFFD, the substitution Unicode recommends. No line-end
// conversion, no trimming.
std::string lossy_text(std::span<const std::uint8_t> bytes);

bool is_valid_utf8(std::span<const std::uint8_t> bytes);

}  // namespace live
