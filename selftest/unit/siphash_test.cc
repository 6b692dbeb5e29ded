// SipHash-1-3 (keys zero) against reference values computed independently, once, with another
// implementation of the same hash; the table holds them as signed 64-bit numbers.
#include "siphash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace harness {
namespace {

// Byte i is first + i, wrapping at 256 through the uint8_t cast. (9, 1) gives 1..9, and (256, 0)
// gives 0..255.
std::vector<std::uint8_t> counting_bytes(std::size_t length, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

// Copies the characters of the text byte for byte.
std::vector<std::uint8_t> text_bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

struct Reference {
  std::vector<std::uint8_t> input;
  // Signed, as the table stores it. Hash results are cast to int64_t before comparison.
  std::int64_t expected;
};

std::vector<Reference> references() {
  // Inputs 1..n for n = 1..20 cover every tail length and one, two and more whole words.
  const std::vector<std::int64_t> counting = {
      4952851536318644461,  2119833762097967943,  6984003033159075747,  -1751442419216569900,
      -2420633229775160257, 1349627827365081474,  -5634700446690863366, -8625294302721974352,
      179815269749075123,   -3783572978571227836, 1658899057201172713,  -5321692494004400888,
      9036609299467671207,  8320040149803698978,  8495034928831206736,  -2279645355212353437,
      -8799661743782907340, -3131618484495146740, -5362066626431608340, -1116415712798941470,
  };
  // Twenty counting inputs first, input n holding bytes 1..n.
  std::vector<Reference> table;
  for (std::size_t n = 1; n <= counting.size(); ++n) {
    table.push_back({counting_bytes(n, 1), counting[n - 1]});
  }
  // Then 1024 bytes made of four blocks of 0..255, followed by short text and bytes at the top of
  // the range.
  std::vector<std::uint8_t> long_input;
  for (int repeat = 0; repeat < 4; ++repeat) {
    const auto block = counting_bytes(256, 0);
    long_input.insert(long_input.end(), block.begin(), block.end());
  }
  table.push_back({long_input, 4684636520149122054});
  table.push_back({text_bytes("a"), 4644417185603328019});
  table.push_back({text_bytes("abc"), -4594863902769663758});
  table.push_back({text_bytes("fork_invalid_src_id_rejected"), -9210334860539998290});
  table.push_back({{0xff, 0x00, 0x80}, -7117415229577028358});
  return table;
}

TEST(SipHash13, MatchesReferenceValues) {
  for (const Reference& ref : references()) {
    // The length in the message identifies the failing row.
    EXPECT_EQ(static_cast<std::int64_t>(siphash13(ref.input)), ref.expected)
        << "input length " << ref.input.size();
  }
}

TEST(SipHash13, PiecewiseFeedingEqualsOneShot) {
  for (const Reference& ref : references()) {
    // Splits every 3 bytes, from 0 (every byte written singly) up to the whole length. The prefix
    // goes through write() and the rest one byte at a time, so buffering across calls must give
    // the one-shot hash.
    for (std::size_t split = 0; split <= ref.input.size(); split += 3) {
      SipHasher13 hasher;
      hasher.write(std::span(ref.input).first(split));
      for (std::size_t i = split; i < ref.input.size(); ++i) hasher.write_u8(ref.input[i]);
      ASSERT_EQ(static_cast<std::int64_t>(hasher.finish()), ref.expected)
          << "length " << ref.input.size() << " split at " << split;
    }
  }
}

TEST(SipHash13, IntegersAreWrittenLittleEndian) {
  SipHasher13 hasher;
  // Little-endian, this value is the bytes 01 to 08. With 9 after it, the hash must equal that of
  // counting_bytes(9, 1).
  hasher.write_u64(0x0807060504030201ULL);
  hasher.write_u8(9);
  EXPECT_EQ(hasher.finish(), siphash13(counting_bytes(9, 1)));
}

TEST(SipHash13, TextAndBytesAgree) {
  EXPECT_EQ(siphash13(std::string_view("abc")), siphash13(text_bytes("abc")));
}

// finish must leave the state usable: "ab", finish, then "c" must hash as "abc".
TEST(SipHash13, FinishDoesNotDisturbFurtherWrites) {
  SipHasher13 hasher;
  hasher.write(std::string_view("ab"));
  (void)hasher.finish();
  hasher.write(std::string_view("c"));
  EXPECT_EQ(hasher.finish(), siphash13(std::string_view("abc")));
}

}  // namespace
}  // namespace harness
