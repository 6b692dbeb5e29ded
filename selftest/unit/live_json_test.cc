// Reading pick-spec responses and showing JSON values in equality reports.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "harness/check.h"
#include "live/json_response.h"
#include "live_test_support.h"

namespace {

using live::Json;

// Parses the text or throws, so a broken input ends the test with the parser's message.
Json parsed(std::string_view text) {
  auto result = live::parse_response(text);
  if (!result.ok()) throw std::runtime_error("unexpected parse error: " + result.error().message);
  return result.value();
}

TEST(ParseResponse, AcceptsUnicodeWhiteSpaceAroundTheObject) {
  // The white space around the object is trimmed, including multibyte sequences before and after
  // it. The result equals the library's own parse of the bare object.
  EXPECT_EQ(parsed("{\"kind\":\"auto\"}\n"), Json::parse(R"({"kind":"auto"})"));
  EXPECT_EQ(parsed("\xC2\xA0\r\n {\"kind\":\"auto\"}\xE3\x80\x80\xC2\x85"),
            Json::parse(R"({"kind":"auto"})"));
}

// Each text either has bytes after a single value or has no complete value. Every error's
// describe() contains "parse error".
TEST(ParseResponse, RejectsAnythingAfterTheValueOrNoValueAtAll) {
  for (std::string_view text : {"{\"kind\":\"auto\"} trailing", "{} {}", "", "   ",
                                "{\"a\":", "\xEF\xBF\xBD{}", "{\"kind\":\"auto\"}\xE2\x80\x8B"}) {
    const auto result = live::parse_response(text);
    EXPECT_FALSE(result.ok()) << "accepted " << ::testing::PrintToString(std::string(text));
    if (!result.ok()) {
      EXPECT_NE(result.error().describe().find("parse error"), std::string::npos)
          << result.error().describe();
    }
  }
}

// The JSON library alone reads a NUL byte as the end of the text, skips a leading byte-order
// mark, and throws something other than a parse error for a number no double holds.
TEST(ParseResponse, RefusesWhatTheLibraryAloneWouldLetThrough) {
  using namespace std::string_view_literals;
  // parse_response adds its own checks for a NUL after the value and for a leading byte-order
  // mark. The library's number-overflow exception comes through with its own text.
  const std::string_view nul_message =
      "parse error: a NUL byte follows the value; expected end of input";
  const struct {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {"{\"kind\":\"auto\"}\0 trailing {{{"sv, nul_message},
      {"{}\n\0"sv, nul_message},
      {"\xEF\xBB\xBF{\"kind\":\"auto\"}"sv,
       "parse error: the text begins with a byte-order mark, which is not white space; "
       "expected a value"},
      {"{\"kind\":\"auto\",\"n\":1e400}"sv,
       "[json.exception.out_of_range.406] number overflow parsing '1e400'"},
  };
  // The ASSERT stops at the first accepted text, so describe() is never called on a success.
  for (const auto& c : cases) {
    const auto result = live::parse_response(c.text);
    ASSERT_FALSE(result.ok()) << "accepted " << ::testing::PrintToString(std::string(c.text));
    EXPECT_EQ(result.error().describe(), c.message);
  }
}

TEST(ParseResponse, KeepsAReplacementCharacterInsideAString) {
  // The same replacement-character bytes that are refused before the object are kept verbatim
  // inside a string.
  EXPECT_EQ(live::member(parsed("{\"label\":\"a\xEF\xBF\xBD\"}"), "label"), "a\xEF\xBF\xBD");
}

// member gives null for a missing key, for an explicit null, and when called on an array, a string
// or a null Json. It never throws.
TEST(Member, IsNullWhenMissingOrWhenTheValueIsNoObject) {
  const Json response = parsed(R"({"kind":"pick","options":[{"label":"gorse"}],"n":null})");
  EXPECT_EQ(live::member(response, "kind"), "pick");
  EXPECT_TRUE(live::member(response, "absent").is_null());
  EXPECT_TRUE(live::member(response, "n").is_null());
  EXPECT_TRUE(live::member(live::member(response, "options"), "label").is_null());
  EXPECT_TRUE(live::member(parsed("\"text\""), "kind").is_null());
  EXPECT_TRUE(live::member(Json(), "kind").is_null());
}

// The comparison holds only for a JSON string equal byte for byte. It does no case folding, no
// trimming, no unwrapping of arrays and no conversion of numbers.
TEST(Member, ComparesWithAStringOnlyForThatExactString) {
  const Json response = parsed(R"({"a":"auto","b":"Auto","c":" auto","d":["auto"],"e":3})");
  EXPECT_TRUE(live::member(response, "a") == "auto");
  for (const char* name : {"b", "c", "d", "e", "missing"}) {
    EXPECT_FALSE(live::member(response, name) == "auto") << name;
  }
}

struct DebugCase {
  std::string_view json;
  std::string_view rendered;
};

// Object keys are listed in sorted order: kind, error, opts in the input come out as error, kind,
// opts. Whole numbers print without a fraction.
const DebugCase kDebugCases[] = {
    {"null", "Null"},
    {"true", "Bool(true)"},
    {"false", "Bool(false)"},
    {"3", "Number(3)"},
    {"-1", "Number(-1)"},
    {"1.5", "Number(1.5)"},
    {R"("auto")", R"(String("auto"))"},
    {R"("say \"hi\"\n")", R"(String("say \"hi\"\n"))"},
    {"[]", "Array([])"},
    {R"([1,"a",null])", R"(Array([Number(1), String("a"), Null]))"},
    {"{}", "Object({})"},
    {R"({"kind":"resolve","error":null,"opts":{"x":[true]}})",
     R"(Object({"error": Null, "kind": String("resolve"), "opts": Object({"x": Array([Bool(true)])})}))"},
};

TEST(JsonDebug, ShowsTypeAndContent) {
  for (const DebugCase& c : kDebugCases) {
    EXPECT_EQ(live::json_debug(parsed(c.json)), c.rendered) << c.json;
  }
}

// check_eq shows the left Json through json_debug and the right string in quotes. A third argument
// is appended after a colon.
TEST(JsonDebug, IsWhatEqualityReportsShow) {
  const Json response = parsed(R"({"kind":"pick"})");
  EXPECT_EQ(
      live_test::failure_of([&] { harness::check_eq(live::member(response, "kind"), "auto"); }),
      "assertion `left == right` failed\n  left: String(\"pick\")\n right: \"auto\"");
  EXPECT_EQ(live_test::failure_of(
                [&] { harness::check_eq(live::member(response, "id"), "gorse", "who"); }),
            "assertion `left == right` failed: who\n  left: Null\n right: \"gorse\"");
}

// A number, a null and a missing member all fail with the same unwrap message.
TEST(UnwrapStr, GivesTheTextOfAStringAndFailsForAnythingElse) {
  const Json response = parsed(R"({"d":"3 hours ago","n":3,"z":null})");
  EXPECT_EQ(live::unwrap_str(live::member(response, "d")), "3 hours ago");
  for (const char* name : {"n", "z", "missing"}) {
    EXPECT_EQ(live_test::failure_of([&] { live::unwrap_str(live::member(response, name)); }),
              "called `Option::unwrap()` on a `None` value")
        << name;
  }
}

}  // namespace
