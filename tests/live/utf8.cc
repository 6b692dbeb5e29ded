#include "live/utf8.h"

#include <cstddef>

namespace live {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How long the sequence led by `lead` is and which values its second byte may take; the
// narrowed second-byte ranges are what exclude overlong forms, surrogates and values above
// U+10FFFF. Length 0 means the byte can never start a sequence.
struct LeadByte {
  std::size_t length = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
};

LeadByte classify(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

// The length of the well-formed prefix starting at `at`, or of the maximal subpart of an
// ill-formed one; `complete` tells which.
std::size_t sequence_at(std::span<const std::uint8_t> bytes, std::size_t at, bool& complete) {
  const std::uint8_t lead = bytes[at];
  if (lead < 0x80) {
    complete = true;
    return 1;
  }
  const LeadByte shape = classify(lead);
  if (shape.length == 0) {
    complete = false;
    return 1;
  }
  std::size_t end = at + 1;
  for (std::size_t k = 1; k < shape.length; ++k, ++end) {
    if (end >= bytes.size()) break;
    const std::uint8_t low = k == 1 ? shape.second_low : std::uint8_t{0x80};
    const std::uint8_t high = k == 1 ? shape.second_high : std::uint8_t{0xBF};
    if (bytes[end] < low || bytes[end] > high) break;
  }
  complete = end - at == shape.length;
  return end - at;
}

}  // namespace

std::string lossy_text(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    bool complete = false;
    const std::size_t length = sequence_at(bytes, at, complete);
    if (complete) {
      text.append(reinterpret_cast<const char*>(bytes.data() + at), length);
    } else {
      text.append(kReplacement);
    }
    at += length;
  }
  return text;
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    bool complete = false;
    at += sequence_at(bytes, at, complete);
    if (!complete) return false;
  }
  return true;
}

}  // namespace live
