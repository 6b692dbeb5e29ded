// The text view of output streams and Unicode white-space trimming.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "live/utf8.h"
#include "live/white_space.h"

namespace {

// Copies each char into a byte; chars above 0x7F, negative where char is signed, convert to the
// same byte value modulo 256.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// One byte input and the exact text lossy_text must return for it.
struct LossyCase {
  std::string_view input;
  std::string_view expected;
};

// Expected texts recorded from Python's bytes.decode("utf-8", "replace"), an independent
// implementation of the same substitution of maximal subparts.
const LossyCase kLossyCases[] = {
    {"", ""},
    {"plain ascii", "plain ascii"},
    {"caf\xC3\xA9", "caf\xC3\xA9"},
    {"\xE2\x80\x94"
     " dash",
     "\xE2\x80\x94"
     " dash"},
    {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"\x80", "\xEF\xBF\xBD"},
    {"\xBF\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xC1\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xC2", "\xEF\xBF\xBD"},
    {"a\xC2", "a\xEF\xBF\xBD"},
    {"\xC2"
     "A",
     "\xEF\xBF\xBD"
     "A"},
    {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xE0\x9F\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xE0\xA0", "\xEF\xBF\xBD"},
    {"\xE0\xA0\x80", "\xE0\xA0\x80"},
    {"\xE1\x80", "\xEF\xBF\xBD"},
    {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xED\x9F\xBF", "\xED\x9F\xBF"},
    {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    {"\xF0\x80\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xF0\x8F\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xF0\x90\x80", "\xEF\xBF\xBD"},
    {"\xF0\x90\x80"
     "A",
     "\xEF\xBF\xBD"
     "A"},
    {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xF5\x80\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xF8\x88\x80\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xFE\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF"
     "A",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
     "A"},
    {"a\xF1\x80\x80\xE1\x80\xC2"
     "b\x80"
     "c\x80\xBF"
     "d",
     "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c\xEF\xBF\xBD\xEF\xBF\xBD"
     "d"},
    {"NO-CONTEXT:\xFF\xFE"
     "testid",
     "NO-CONTEXT:\xEF\xBF\xBD\xEF\xBF\xBD"
     "testid"},
    {"x\xC3"
     "(y",
     "x\xEF\xBF\xBD"
     "(y"},
    {"\xF4\x80\x80", "\xEF\xBF\xBD"},
};

// The validity check leans on the table: every valid input is listed unchanged and every invalid
// one gains at least one replacement, so is_valid_utf8 must agree with whether the row changed.
TEST(LossyText, ReplacesEachMaximalSubpartWithOneReplacementCharacter) {
  for (const LossyCase& c : kLossyCases) {
    const std::vector<std::uint8_t> input = bytes_of(c.input);
    EXPECT_EQ(live::lossy_text(input), c.expected) << "input " << ::testing::PrintToString(input);
    // Valid input is exactly the input that comes back unchanged.
    EXPECT_EQ(live::is_valid_utf8(input), c.input == c.expected)
        << "input " << ::testing::PrintToString(input);
  }
}

TEST(LossyText, KeepsNulBytesAndLineEndsAsTheyAre) {
  // The length 6 keeps the NUL and all bytes after it; built from the literal alone the string
  // would stop at the NUL.
  const std::string input("a\0b\r\n\n", 6);
  EXPECT_EQ(live::lossy_text(bytes_of(input)), input);
}

// One input text and the exact result of trimming it.
struct TrimCase {
  std::string_view input;
  std::string_view expected;
};

// Rows mix ASCII control white space, multi-byte Unicode white space and similar characters that
// must survive; white space inside the text stays, only runs at the two ends go.
const TrimCase kTrimCases[] = {
    {"", ""},
    {" \t\n\v\f\r", ""},
    {" 0\n", "0"},
    {"\r\n-1\r\n", "-1"},
    {"inner  space", "inner  space"},
    // U+0085, U+00A0, U+1680, U+2000, U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
    {"\xC2\x85\xC2\xA0\xE1\x9A\x80"
     "x"
     "\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
     "x"},
    // Not White_Space: U+200B ZERO WIDTH SPACE, U+FEFF BYTE ORDER MARK, U+180E.
    {"\xE2\x80\x8B"
     "x",
     "\xE2\x80\x8B"
     "x"},
    {"\xEF\xBB\xBF"
     "x",
     "\xEF\xBB\xBF"
     "x"},
    {"x\xE1\xA0\x8E", "x\xE1\xA0\x8E"},
    // A character whose last byte looks like the end of U+00A0 but is not it.
    {"x\xE4\x82\xA0", "x\xE4\x82\xA0"},
    {"\xEF\xBF\xBD ", "\xEF\xBF\xBD"},
};

// PrintToString shows the input with its bytes escaped, so a failing multi-byte row can be told
// apart from the others.
TEST(TrimWhiteSpace, RemovesTheUnicodeWhiteSpaceSetAtBothEndsOnly) {
  for (const TrimCase& c : kTrimCases) {
    EXPECT_EQ(live::trim_white_space(c.input), c.expected)
        << "input " << ::testing::PrintToString(std::string(c.input));
  }
}

}  // namespace
