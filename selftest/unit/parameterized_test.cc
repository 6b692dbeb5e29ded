// The terminfo(5) parameterized-string language: every operator, and every error text.
#include "terminal/parameterized.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace harness {
namespace {

// A capability spelled in the letters a test name may hold, for test listings (ctest -N):
// "%p1%#x" is "p1_hash_x", "%{7}%{2}%+%d" is "7_2_plus_d"; cut to a readable length.
std::string in_words(std::string_view capability) {
  // Each punctuation byte that means something in a capability gets a short word here; any other
  // byte that is not a letter or digit only ends the current word. So "%?" reads "if", "%;" reads
  // "fi" and a quote of a character constant reads "q".
  static const std::map<char, std::string_view> kWords = {
      {'\x1b', "esc"}, {' ', "space"}, {'!', "not"},   {'#', "hash"}, {'&', "and"}, {'\'', "q"},
      {'*', "mul"},    {'+', "plus"},  {'-', "minus"}, {'.', "dot"},  {'/', "div"}, {':', "colon"},
      {';', "fi"},     {'<', "lt"},    {'=', "eq"},    {'>', "gt"},   {'?', "if"},  {'[', "lbr"},
      {'^', "xor"},    {'|', "or"},    {'~', "inv"}};
  // word_open is true while letters or digits are being added. This joins "p1" into one word,
  // while a run that starts after a separator or a mapped word gets a leading underscore.
  std::string words;
  bool word_open = false;
  for (const char c : capability) {
    // The length is checked before each piece is added, so the name can run a few characters past
    // 44. For example, "_space" added at 43 characters gives 49.
    if (words.size() >= 44) break;
    if (std::isalnum(static_cast<unsigned char>(c))) {
      // Trace of "%p1%#x": 'p' and '1' join into "p1", '#' adds "_hash", and 'x' comes after a
      // separator, so it adds "_x", giving "p1_hash_x".
      if (!word_open && !words.empty()) words += '_';
      words += c;
      word_open = true;
    } else if (const auto word = kWords.find(c); word != kWords.end()) {
      // A mapped word is always set apart from what came before, even in the middle of a letter
      // run. "7+" gives "7_plus".
      if (!words.empty()) words += '_';
      words += word->second;
      word_open = false;
    } else {
      word_open = false;  // '%', the braces of a constant and the rest only separate
    }
  }
  // This can be empty when the capability holds only separators. case_name then still yields a
  // valid name such as "3_".
  return words;
}

// A case's name: its number (capabilities repeat with other parameters), then its words.
std::string case_name(std::size_t index, std::string_view capability) {
  // The index keeps names unique even when capabilities repeat, like kXtermSetaf or "%p9%d". It
  // also keeps them unique when two capabilities cut at 44 characters give the same words.
  return std::to_string(index) + "_" + in_words(capability);
}

// One expansion check: the capability, the numbers handed in as %p1 onward, and the exact bytes
// expected back.
struct ExpansionCase {
  std::string capability;
  std::vector<std::int32_t> params;
  std::string expected;
};

// What a listing shows as the case's value, instead of the bytes of the object.
void PrintTo(const ExpansionCase& c, std::ostream* out) {
  *out << in_words(c.capability);
  // Prints nothing after the words when there are no parameters. For {4, 9} it prints " with 4,9".
  for (std::size_t i = 0; i < c.params.size(); ++i)
    *out << (i == 0 ? " with " : ",") << c.params[i];
}

class ExpandsTo : public testing::TestWithParam<ExpansionCase> {};

TEST_P(ExpandsTo, ExpectedBytes) {
  const ExpansionCase& c = GetParam();
  // This is the overload without StaticVariables; the stateful one is exercised in StaticVariables
  // below.
  auto result = expand_parameterized(c.capability, c.params);
  // ASSERT ends the case on an error, so value() is never read from a failed result.
  ASSERT_TRUE(result.ok()) << c.capability << ": " << result.error().message;
  EXPECT_EQ(result.value(), c.expected) << c.capability;
}

// The xterm-256color foreground: normal, bright and indexed colours through one string.
const std::string kXtermSetaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";

// Rules these cases pin down: %p past the given parameters reads 0, and extra parameters beyond
// nine are ignored. %x and %o show negatives as unsigned 32-bit values. Division or modulo by zero
// gives 0, and signed overflow wraps. A precision makes the 0 flag ignored, as in printf. %i
// touches only p1 and p2. A "%%;" inside a skipped branch does not close the conditional. A
// truncated trailing operator emits nothing rather than failing.
INSTANTIATE_TEST_SUITE_P(
    Operators, ExpandsTo,
    testing::Values(
        // Plain bytes, %%, parameters.
        ExpansionCase{"plain", {}, "plain"}, ExpansionCase{"100%%", {}, "100%"},
        ExpansionCase{"\x1b[3%p1%dm", {2}, "\x1b[32m"}, ExpansionCase{"%p1%d;%p2%d", {1, 2}, "1;2"},
        ExpansionCase{"%p9%d", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "9"},
        ExpansionCase{"%p9%d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "9"},
        ExpansionCase{"%p5%d", {1}, "0"}, ExpansionCase{"%p1%c", {65}, "A"},
        // Conversions, flags, width and precision as printf(3).
        ExpansionCase{"%p1%d", {-5}, "-5"}, ExpansionCase{"%p1%o", {8}, "10"},
        ExpansionCase{"%p1%x", {255}, "ff"}, ExpansionCase{"%p1%X", {255}, "FF"},
        ExpansionCase{"%p1%x", {-1}, "ffffffff"}, ExpansionCase{"%p1%o", {-1}, "37777777777"},
        ExpansionCase{"%p1%#o", {8}, "010"}, ExpansionCase{"%p1%#o", {0}, "0"},
        ExpansionCase{"%p1%#x", {255}, "0xff"}, ExpansionCase{"%p1%#X", {255}, "0XFF"},
        ExpansionCase{"%p1%#x", {0}, "0"}, ExpansionCase{"%p1%5d|", {42}, "   42|"},
        ExpansionCase{"%p1%:-5d|", {42}, "42   |"}, ExpansionCase{"%p1%05d", {42}, "00042"},
        ExpansionCase{"%p1%05d", {-42}, "-0042"}, ExpansionCase{"%p1%.3d", {7}, "007"},
        ExpansionCase{"%p1%8.3d", {7}, "     007"}, ExpansionCase{"%p1%08.3d", {7}, "     007"},
        ExpansionCase{"%p1%.0d|", {0}, "|"}, ExpansionCase{"%p1%:+d", {5}, "+5"},
        ExpansionCase{"%p1%:+d", {-5}, "-5"}, ExpansionCase{"%p1% d", {5}, " 5"},
        ExpansionCase{"%p1%:-+6d|", {3}, "+3    |"}, ExpansionCase{"%p1%#6x|", {10}, "   0xa|"},
        ExpansionCase{"%p1%x", {0}, "0"}, ExpansionCase{"%p1%d", {-2147483647 - 1}, "-2147483648"},
        // Constants.
        ExpansionCase{"%'a'%c", {}, "a"}, ExpansionCase{"%'A'%d", {}, "65"},
        ExpansionCase{"%{42}%d", {}, "42"}, ExpansionCase{"%{2147483647}%d", {}, "2147483647"},
        // Arithmetic, bit and logic operators: push(second op top).
        ExpansionCase{"%{7}%{2}%+%d", {}, "9"}, ExpansionCase{"%{7}%{2}%-%d", {}, "5"},
        ExpansionCase{"%{7}%{2}%*%d", {}, "14"}, ExpansionCase{"%{7}%{2}%/%d", {}, "3"},
        ExpansionCase{"%{7}%{2}%m%d", {}, "1"}, ExpansionCase{"%{7}%{0}%/%d", {}, "0"},
        ExpansionCase{"%{7}%{0}%m%d", {}, "0"},
        ExpansionCase{"%{2147483647}%{1}%+%d", {}, "-2147483648"},
        ExpansionCase{"%{6}%{3}%&%d", {}, "2"}, ExpansionCase{"%{6}%{3}%|%d", {}, "7"},
        ExpansionCase{"%{6}%{3}%^%d", {}, "5"}, ExpansionCase{"%{2}%{3}%=%d", {}, "0"},
        ExpansionCase{"%{3}%{3}%=%d", {}, "1"}, ExpansionCase{"%{3}%{2}%>%d", {}, "1"},
        ExpansionCase{"%{3}%{2}%<%d", {}, "0"}, ExpansionCase{"%{1}%{0}%A%d", {}, "0"},
        ExpansionCase{"%{1}%{2}%A%d", {}, "1"}, ExpansionCase{"%{1}%{0}%O%d", {}, "1"},
        ExpansionCase{"%{0}%{0}%O%d", {}, "0"}, ExpansionCase{"%{0}%!%d", {}, "1"},
        ExpansionCase{"%{5}%!%d", {}, "0"}, ExpansionCase{"%{0}%~%d", {}, "-1"},
        // Variables: dynamic a-z, static A-Z.
        ExpansionCase{"%p1%Pa%p2%Pz%ga%d%gz%d", {7, 8}, "78"},
        ExpansionCase{"%p1%PA%gA%d", {9}, "9"}, ExpansionCase{"%ga%d", {}, "0"},
        // %i increments the first two parameters only.
        ExpansionCase{"\x1b[%i%p1%d;%p2%dH", {4, 9}, "\x1b[5;10H"},
        ExpansionCase{"%i%p3%d", {0, 0, 3}, "3"},
        // Conditionals: else-if chains, nesting, no else part, %% inside a skipped part.
        ExpansionCase{"%?%p1%t1%e2%;", {1}, "1"}, ExpansionCase{"%?%p1%t1%e2%;", {0}, "2"},
        ExpansionCase{"<%?%p1%tyes%;>", {0}, "<>"},
        ExpansionCase{"%?%p1%{1}%=%ta%e%p1%{2}%=%tb%ec%;", {1}, "a"},
        ExpansionCase{"%?%p1%{1}%=%ta%e%p1%{2}%=%tb%ec%;", {2}, "b"},
        ExpansionCase{"%?%p1%{1}%=%ta%e%p1%{2}%=%tb%ec%;", {3}, "c"},
        ExpansionCase{"%?%p1%t%?%p2%tA%eB%;%eC%;.", {1, 1}, "A."},
        ExpansionCase{"%?%p1%t%?%p2%tA%eB%;%eC%;.", {1, 0}, "B."},
        ExpansionCase{"%?%p1%t%?%p2%tA%eB%;%eC%;.", {0, 1}, "C."},
        ExpansionCase{"%?%p1%t%%;%;y", {0}, "y"}, ExpansionCase{"%?%p1%t%%;%;y", {1}, "%;y"},
        ExpansionCase{kXtermSetaf, {1}, "\x1b[31m"}, ExpansionCase{kXtermSetaf, {9}, "\x1b[91m"},
        ExpansionCase{kXtermSetaf, {100}, "\x1b[38;5;100m"},
        // An operator cut off by the end of the string writes nothing.
        ExpansionCase{"abc%", {}, "abc"}, ExpansionCase{"abc%p", {}, "abc"},
        ExpansionCase{"abc%{12", {}, "abc"}),
    [](const testing::TestParamInfo<ExpansionCase>& info) {
      // Names come from case_name, so a listing shows the index and the capability in words
      // instead of only an index.
      return case_name(info.index, info.param.capability);
    });

// A capability that must fail, and the exact error message it must give.
struct ErrorCase {
  std::string capability;
  std::string message;
};

// Error cases carry no parameters, so only the words are printed.
void PrintTo(const ErrorCase& c, std::ostream* out) {
  *out << in_words(c.capability);
}

class FailsWith : public testing::TestWithParam<ErrorCase> {};

TEST_P(FailsWith, ExactMessage) {
  const ErrorCase& c = GetParam();
  // Every error case gets {1, 2}, so %p1 pushes a number. The "stack is empty" cases then fail
  // only because nothing was pushed, and %l and %s fail because the top is a number, not a string.
  auto result = expand_parameterized(c.capability, std::vector<std::int32_t>{1, 2});
  // If the expansion wrongly succeeds, the failure message shows what it produced.
  ASSERT_FALSE(result.ok()) << c.capability << " expanded to " << result.value();
  EXPECT_EQ(result.error().message, c.message) << c.capability;
}

// The parameter number must be a digit from 1 to 9, so "%p0" and "%pa" both fail. A constant takes
// only decimal digits that fit in 32 signed bits, so "-1" and "1a" are malformed and 2147483648 is
// too large. Width and precision overflow are reported separately from a bad specifier.
INSTANTIATE_TEST_SUITE_P(
    Errors, FailsWith,
    testing::Values(ErrorCase{"%d", "stack is empty"}, ErrorCase{"%c", "stack is empty"},
                    ErrorCase{"%{1}%+", "stack is empty"}, ErrorCase{"%t", "stack is empty"},
                    ErrorCase{"%Pa", "stack is empty"}, ErrorCase{"%l", "stack is empty"},
                    ErrorCase{"%s", "stack is empty"}, ErrorCase{"%!", "stack is empty"},
                    ErrorCase{"%p1%l", "a non-str was used with %l"},
                    ErrorCase{"%p1%s", "non-number on stack with %s"},
                    ErrorCase{"%p1%:-5s", "non-number on stack with %s"},
                    ErrorCase{"%z", "unrecognized format option z"},
                    ErrorCase{"%p0", "bad param number"}, ErrorCase{"%pa", "bad param number"},
                    ErrorCase{"%p1%P1", "bad variable name in %P"},
                    ErrorCase{"%g!", "bad variable name in %g"},
                    ErrorCase{"%'ab'", "malformed character constant"},
                    ErrorCase{"%{2147483648}", "int constant too large"},
                    ErrorCase{"%{1a}", "bad int constant"}, ErrorCase{"%{-1}", "bad int constant"},
                    ErrorCase{"%p1%99999d", "format width overflow"},
                    ErrorCase{"%p1%.99999d", "format precision overflow"},
                    ErrorCase{"%p1%5q", "invalid format specifier"},
                    ErrorCase{"%p1%:c", "invalid format specifier"},
                    ErrorCase{"%p1%1.2.3d", "invalid format specifier"}),
    [](const testing::TestParamInfo<ErrorCase>& info) {
      return case_name(info.index, info.param.capability);
    });

// Static variables A-Z live in the StaticVariables object passed in and outlive one expansion,
// while dynamic a-z start at 0 on each call.
TEST(StaticVariables, PersistAcrossExpansionsWhileDynamicOnesDoNot) {
  StaticVariables variables;
  // Stores 5 in A and 6 in a and outputs nothing. The next call, with the same object, sees A as 5
  // and a reset to 0.
  ASSERT_TRUE(expand_parameterized("%{5}%PA%{6}%Pa", {}, variables).ok());
  auto result = expand_parameterized("%gA%d,%ga%d", {}, variables);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), "5,0");
}

}  // namespace
}  // namespace harness
