/*
 * Validates and repairs UTF-8 by walking the input one sequence at a time. next_utf8_sequence
 * decodes the sequence at the front and reports how many bytes it spans, whether it is well formed
 * and its code point. is_valid_utf8 and lossy_utf8 both advance by that length until the input is
 * empty.
 */
#include "harness/utf8.h"

namespace harness {
namespace {

// How long the sequence led by `lead` is and which values its second byte may take; the
// narrowed second-byte ranges are what exclude overlong forms, surrogates and values above
// U+10FFFF. Length 0 means the byte can never start a sequence.
struct LeadByte {
  std::size_t length = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  std::uint32_t payload_mask = 0;
};

LeadByte classify(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF, 0x1F};
  if (lead == 0xE0) return {3, 0xA0, 0xBF, 0x0F};
  if (lead == 0xED) return {3, 0x80, 0x9F, 0x0F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF, 0x0F};
  if (lead == 0xF0) return {4, 0x90, 0xBF, 0x07};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF, 0x07};
  if (lead == 0xF4) return {4, 0x80, 0x8F, 0x07};
  return {};
}

}  // namespace

// Reads bytes[0] unchecked, so callers must pass a non-empty view; both callers here loop only
// while the view is not empty.
Utf8Sequence next_utf8_sequence(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {1, true, lead};
  const LeadByte shape = classify(lead);
  if (shape.length == 0) return {1, false, 0};
  std::uint32_t code_point = lead & shape.payload_mask;
  std::size_t end = 1;
  // Stopping at the end of the input makes a truncated sequence leave end below shape.length,
  // which the check after the loop rejects.
  for (; end < shape.length && end < bytes.size(); ++end) {
    const auto next = static_cast<std::uint8_t>(bytes[end]);
    // Only the second byte gets the narrowed range from classify; every later byte is an ordinary
    // continuation byte, 0x80 to 0xBF.
    const std::uint8_t low = end == 1 ? shape.second_low : std::uint8_t{0x80};
    const std::uint8_t high = end == 1 ? shape.second_high : std::uint8_t{0xBF};
    if (next < low || next > high) break;
    // For E2 82 AC: 0xE2 & 0x0F = 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C =
    // 0x20AC.
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // An invalid result still spans at least one byte, so callers always make progress; it covers
  // only the bytes that were accepted before the bad one.
  if (end != shape.length) return {end, false, 0};
  return {end, true, code_point};
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const Utf8Sequence sequence = next_utf8_sequence(bytes);
    if (!sequence.valid) return false;
    bytes.remove_prefix(sequence.length);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const Utf8Sequence sequence = next_utf8_sequence(bytes);
    if (sequence.valid) {
      text.append(bytes.substr(0, sequence.length));
    } else {
      // One replacement per rejected prefix: for E2 82 41, the E2 82 prefix becomes one
      // replacement and 41 is then copied as 'A'.
      text.append(kReplacementCharacter);
    }
    bytes.remove_prefix(sequence.length);
  }
  return text;
}

std::string lossy_utf8(std::span<const std::uint8_t> bytes) {
  return lossy_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace harness
