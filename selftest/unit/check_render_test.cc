// The forms in which checks show the values they compared.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <ranges>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "harness/check.h"

namespace render_samples {

// Has no printed form of its own, so it is shown as its qualified type name with the underlying
// value in parentheses: Blue is the third enumerator, hence "render_samples::Color(2)".
enum class Color { Red, Green, Blue };
// An unscoped enumeration gets the same TYPE(VALUE) form as a scoped one, so One renders as
// "render_samples::Plain(1)".
enum Plain { Zero, One };
// The value 255 fills the unsigned char underlying type; the harness::Debug specialisation further
// down replaces the TYPE(VALUE) form for this type.
enum class Small : unsigned char { Max = 255 };
// The underlying type is signed and 64 bits wide, so the value in the parentheses keeps its sign:
// "render_samples::Signed(-5)".
enum class Signed : long long { Low = -5 };

// Has a printed form of its own, which wins over TYPE(VALUE).
enum class Suit { Hearts };
// The returned text is what the check shows, in place of "render_samples::Suit(0)".
std::ostream& operator<<(std::ostream& out, Suit) {
  return out << "Suit::Hearts";
}
enum Unscoped { Only };
// An unscoped enumeration with its own operator<< is shown by it too, as "only" rather than
// "render_samples::Unscoped(0)".
std::ostream& operator<<(std::ostream& out, Unscoped) {
  return out << "only";
}

struct Point {
  int x;
  int y;
};
// The angle brackets and bar make the text plainly this operator's output, also when a Point is a
// map value in the nested cases.
std::ostream& operator<<(std::ostream& out, const Point& p) {
  return out << "<" << p.x << "|" << p.y << ">";
}

// Has neither operator<< nor a Debug specialisation, so it falls back to its type name followed by
// " (no printable form)".
struct Opaque {
  int hidden;
};
// Unprintable as well; its rendered name carries the template argument, as in
// "render_samples::Box<int>".
template <class T>
struct Box {
  T content;
};

// Printable through operator<< and through its own Debug specialisation: the specialisation
// wins, also inside containers.
struct Money {
  long cents;
};
// The text is unlike any value, so a case would show at once if this operator were chosen over the
// Debug specialisation.
std::ostream& operator<<(std::ostream& out, const Money&) {
  return out << "operator<< was used";
}

}  // namespace render_samples

// Renders the cents followed by " ct": Money{250} gives "250 ct". The vector case shows this form
// is used for elements too.
template <>
struct harness::Debug<render_samples::Money> {
  static std::string render(const render_samples::Money& m) {
    return std::to_string(m.cents) + " ct";
  }
};
// A user's specialisation also wins over a built-in form.
template <>
struct harness::Debug<render_samples::Small> {
  // Replaces the built-in enumeration form for Small with a fixed text, whatever the value.
  static std::string render(render_samples::Small) { return "Small::Max"; }
};

namespace harness {
namespace {

// Lies in an anonymous namespace inside harness; its expected name is "harness::Hidden", with the
// anonymous part dropped.
enum class Hidden { Deep = 7 };
// Empty and unprintable, for checking that the anonymous namespace is also dropped from the "(no
// printable form)" text.
struct Anonymous {};

// Holds one table row: the text produced when the row is built, the text expected, and the source
// line of the row for the failure message.
struct Case {
  std::string rendered;
  std::string expected;
  int line;
};
// Renders the value when the row is built, and since the macro expands where it is used, __LINE__
// is the line of that row. Values whose text holds a top-level comma, such as std::array<int,
// 2>{4, 5}, need their own parentheses to stay one macro argument.
#define RENDERS(value, text)            \
  Case {                                \
    debug_render(value), text, __LINE__ \
  }

// Uses EXPECT_EQ rather than ASSERT_EQ, so every row is checked and each mismatch names its line.
void expect_all(std::span<const Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(c.rendered, c.expected) << "the case on line " << c.line;
  }
}

TEST(Render, Scalars) {
  const Case cases[] = {
      RENDERS(true, "true"),
      RENDERS(-17, "-17"),
      RENDERS(std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"),
      RENDERS(std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"),
      RENDERS(std::uint8_t{200}, "200"),
      RENDERS(std::int8_t{-3}, "-3"),
      RENDERS(0.1, "0.1"),
      RENDERS(1e100, "1e+100"),
      RENDERS(2.5, "2.5"),
      RENDERS(1.0, "1"),
      RENDERS(-0.0, "-0"),
      RENDERS(0.1f, "0.1"),
      RENDERS(1.5L, "1.5"),
      RENDERS(std::numeric_limits<double>::quiet_NaN(), "nan"),
      RENDERS(std::numeric_limits<double>::infinity(), "inf"),
      RENDERS(-std::numeric_limits<float>::infinity(), "-inf"),
      RENDERS('a', "'a'"),
      RENDERS('\'', "'\\''"),
      RENDERS('"', "'\"'"),
      RENDERS('\n', "'\\n'"),
      RENDERS('\0', "'\\0'"),
      RENDERS('\x1b', "'\\u{1b}'"),
      RENDERS(static_cast<char>(0xff), "'\\xff'"),
      RENDERS(u8'x', "u8'x'"),
      RENDERS(u'\u00e9', "u'\xc3\xa9'"),
      RENDERS(U'\U0001F600', "U'\xf0\x9f\x98\x80'"),
      RENDERS(L'w', "L'w'"),
      RENDERS(static_cast<char32_t>(0xd800), "U'\\u{d800}'"),
      RENDERS(std::byte{0x2a}, "0x2a"),
      RENDERS(std::byte{0}, "0x00"),
      RENDERS(nullptr, "nullptr"),
  };
  expect_all(cases);
}

TEST(Render, Texts) {
  char letters[4] = {'a', 'b', 'c', 'd'};  // no NUL: the text ends with the array
  // The text stops at the first NUL, so only "ab" is shown, not the six bytes of the array.
  const char with_nul[6] = "ab\0cd";
  // A null char pointer is shown as "nullptr" instead of being read as text.
  char* no_text = nullptr;
  const Case cases[] = {
      RENDERS(std::string("say \"hi\"\n"), "\"say \\\"hi\\\"\\n\""),
      RENDERS(std::string_view("view"), "\"view\""),
      RENDERS("literal", "\"literal\""),
      RENDERS(static_cast<const char*>("pointer"), "\"pointer\""),
      RENDERS(letters, "\"abcd\""),
      RENDERS(with_nul, "\"ab\""),
      RENDERS(no_text, "nullptr"),
      RENDERS(std::u8string(u8"caf\u00e9"), "u8\"caf\xc3\xa9\""),
      RENDERS(std::u16string(u"a\"\U0001F600"), "u\"a\\\"\xf0\x9f\x98\x80\""),
      RENDERS(std::u32string(U"it's"), "U\"it's\""),
      RENDERS(std::wstring(L"wide"), "L\"wide\""),
      RENDERS(std::u16string(1, static_cast<char16_t>(0xdc00)), "u\"\\u{dc00}\""),
      RENDERS(std::filesystem::path("a/b"), "\"a/b\""),
  };
  expect_all(cases);
}

// Enumerations without a printed form show their type and value, including a value that names no
// enumerator (Color(9)). A type's own operator<< or Debug specialisation takes the place of this
// form.
TEST(Render, EnumerationsByTypeNameAndValue) {
  const Case cases[] = {
      RENDERS(render_samples::Color::Blue, "render_samples::Color(2)"),
      RENDERS(render_samples::One, "render_samples::Plain(1)"),
      RENDERS(render_samples::Signed::Low, "render_samples::Signed(-5)"),
      RENDERS(static_cast<render_samples::Color>(9), "render_samples::Color(9)"),
      // The anonymous namespace is left out, whichever way the compiler spells it.
      RENDERS(Hidden::Deep, "harness::Hidden(7)"),
      RENDERS(render_samples::Suit::Hearts, "Suit::Hearts"),
      RENDERS(render_samples::Only, "only"),
      RENDERS(render_samples::Small::Max, "Small::Max"),
  };
  expect_all(cases);
}

TEST(Render, Pointers) {
  int value = 0;
  int* none = nullptr;
  // The expected text converts the pointer through void* to an integer, so the rendering of an
  // int* must be the same address text.
  const std::string address = debug_render(&value);
  EXPECT_EQ(address,
            detail::address_text(reinterpret_cast<std::uintptr_t>(static_cast<void*>(&value))));
  // rfind with position 0 returns 0 only when the text starts with "0x".
  EXPECT_EQ(address.rfind("0x", 0), 0u) << address;
  // After the prefix only lowercase hex digits may follow.
  EXPECT_EQ(address.find_first_not_of("0123456789abcdef", 2), std::string::npos) << address;
  // Shows the form on a known number: lowercase hex after "0x", without padding to pointer width.
  EXPECT_EQ(detail::address_text(0xbeef), "0xbeef");
  EXPECT_EQ(debug_render(none), "nullptr");
  EXPECT_EQ(debug_render(static_cast<const void*>(nullptr)), "nullptr");
  const auto owned = std::make_unique<int>(1);
  // An owning smart pointer renders exactly like the raw pointer it holds, and an empty shared_ptr
  // as "nullptr".
  EXPECT_EQ(debug_render(owned), debug_render(owned.get()));
  EXPECT_EQ(debug_render(std::shared_ptr<int>()), "nullptr");
}

// Sequences and sets are shown in square brackets, maps in braces as "key: value", pairs and
// tuples in parentheses. An optional or variant shows only the value it holds, or "nullopt" and
// "monostate". Bytes as std::uint8_t are shown as numbers, char elements as quoted characters, and
// vector<bool> as true and false.
TEST(Render, ContainersPairsAndSumTypes) {
  int c_array[3] = {7, 8, 9};
  const std::vector<int> numbers{1, 2, 3};
  const Case cases[] = {
      RENDERS(numbers, "[1, 2, 3]"),
      RENDERS(std::vector<int>{}, "[]"),
      RENDERS((std::array<int, 2>{4, 5}), "[4, 5]"),
      RENDERS(std::span<const int>(numbers), "[1, 2, 3]"),
      RENDERS((std::list<std::string>{"a", "b"}), "[\"a\", \"b\"]"),
      RENDERS((std::set<int>{3, 1, 2}), "[1, 2, 3]"),
      RENDERS(c_array, "[7, 8, 9]"),
      RENDERS((std::vector<bool>{true, false}), "[true, false]"),
      RENDERS((std::vector<std::uint8_t>{104, 105}), "[104, 105]"),
      RENDERS((std::vector<char>{'o', 'k'}), "['o', 'k']"),
      RENDERS((std::map<std::string, int>{{"b", 2}, {"a", 1}}), "{\"a\": 1, \"b\": 2}"),
      RENDERS((std::map<int, int>{}), "{}"),
      RENDERS((std::pair<int, std::string>{1, "x"}), "(1, \"x\")"),
      RENDERS((std::tuple<int, char, double>{1, 'c', 2.5}), "(1, 'c', 2.5)"),
      RENDERS(std::tuple<>{}, "()"),
      RENDERS(std::optional<int>(5), "5"),
      RENDERS(std::optional<int>(), "nullopt"),
      RENDERS(std::nullopt, "nullopt"),
      RENDERS((std::variant<int, std::string>("held")), "\"held\""),
      RENDERS((std::variant<std::monostate, int>()), "monostate"),
      RENDERS(std::views::iota(1, 4), "[1, 2, 3]"),
      // Not const-iterable: shown from a copy.
      RENDERS(std::views::iota(0, 10) | std::views::filter([](int n) { return n % 3 == 0; }),
              "[0, 3, 6, 9]"),
  };
  expect_all(cases);
}

// Element forms nest unchanged; a small double uses a two-digit exponent, so 1e-7 appears as
// "1e-07".
TEST(Render, NestedValues) {
  using Entry = std::pair<int, std::vector<std::string>>;
  const Case cases[] = {
      RENDERS((std::vector<std::optional<Entry>>{std::nullopt, Entry{1, {"a", "b"}}}),
              "[nullopt, (1, [\"a\", \"b\"])]"),
      RENDERS((std::map<std::string, std::vector<double>>{{"xs", {0.5, 1e-7}}}),
              "{\"xs\": [0.5, 1e-07]}"),
      RENDERS((std::vector<std::vector<int>>{{1}, {}, {2, 3}}), "[[1], [], [2, 3]]"),
      RENDERS((std::tuple<std::optional<char>, std::variant<int, render_samples::Color>>{
                  'z', render_samples::Color::Green}),
              "('z', render_samples::Color(1))"),
      RENDERS((std::vector<render_samples::Money>{{1}, {250}}), "[1 ct, 250 ct]"),
      RENDERS((std::map<render_samples::Color, render_samples::Point>{
                  {render_samples::Color::Red, {1, 2}}}),
              "{render_samples::Color(0): <1|2>}"),
  };
  expect_all(cases);
}

// Money has an operator<< as well, but its Debug specialisation gives the text "5 ct".
TEST(Render, OperatorAndUserSpecialisation) {
  const Case cases[] = {
      RENDERS((render_samples::Point{1, 2}), "<1|2>"),
      RENDERS(render_samples::Money{5}, "5 ct"),
  };
  expect_all(cases);
}

// The fallback text also applies to every element of a container of unprintable values.
TEST(Render, UnprintableTypesShowTheirName) {
  const Case cases[] = {
      RENDERS(render_samples::Opaque{1}, "render_samples::Opaque (no printable form)"),
      RENDERS(render_samples::Box<int>{1}, "render_samples::Box<int> (no printable form)"),
      RENDERS(Anonymous{}, "harness::Anonymous (no printable form)"),
      RENDERS(std::vector<render_samples::Opaque>(2),
              "[render_samples::Opaque (no printable form), render_samples::Opaque (no "
              "printable form)]"),
  };
  expect_all(cases);
}

// Runs check_eq against an empty byte vector and returns the message of the TestFailure it throws,
// or "passed" when nothing is thrown.
std::string check_failure_of_output_bytes(const std::vector<std::uint8_t>& output) {
  try {
    check_eq(output, std::vector<std::uint8_t>{});
  } catch (const TestFailure& failure) {
    return failure.message();
  }
  return "passed";
}

// Containers longer than detail::kShownElements (256 here: 0 to 255 are shown) are cut, and the
// number of elements left out is given. For 300 numbers that is 300 - 256 = 44.
TEST(Render, LongContainersAreCutWithTheCountLeftOut) {
  std::vector<int> numbers(300);
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<int>(i);
  const std::string cut = debug_render(numbers);
  EXPECT_EQ(cut.substr(0, 10), "[0, 1, 2, ");
  EXPECT_TRUE(cut.ends_with(", 254, 255, ... 44 more]")) << cut;

  // With exactly kShownElements elements nothing is left out, so the closing bracket follows 255
  // directly.
  numbers.resize(detail::kShownElements);
  const std::string whole = debug_render(numbers);
  EXPECT_TRUE(whole.ends_with(", 254, 255]")) << whole;

  // Not sized: the rest is counted.
  const auto multiples =
      std::views::iota(0, 900) | std::views::filter([](int n) { return n % 3 == 0; });
  const std::string counted = debug_render(multiples);
  EXPECT_TRUE(counted.ends_with(", 765, ... 44 more]")) << counted;

  // An unbounded view stops after the shown elements and is marked "without end" instead of given
  // a count.
  const std::string endless = debug_render(std::views::iota(0));
  EXPECT_TRUE(endless.ends_with(", 255, ... without end]")) << endless;

  // 257 entries: keys 0 to 255 are shown and one is left out.
  std::map<int, int> map;
  for (int i = 0; i < 257; ++i) map[i] = i;
  const std::string map_text = debug_render(map);
  EXPECT_TRUE(map_text.ends_with(", 255: 255, ... 1 more}")) << map_text;

  // Bytes compared as a program's output are shown whole, as they always were.
  const std::vector<std::uint8_t> output(300, 'x');
  const std::string bytes = debug_render(output);
  EXPECT_EQ(bytes.size(), 1 + 300 * 5 - 2 + 1) << bytes;
  // The failure message of check_eq holds the same uncut rendering of the bytes.
  EXPECT_EQ(check_failure_of_output_bytes(output),
            "assertion `left == right` failed\n  left: " + bytes + "\n right: []");

  // 5000 characters plus the two quotes make 5002: texts are never cut.
  const std::string long_text(5000, 'x');
  EXPECT_EQ(debug_render(long_text).size(), 5002u) << "texts are shown in full";
}

// Both compiler spellings of the anonymous namespace are removed, as is the std::__cxx11 inline
// namespace, so names read the same everywhere.
TEST(TypeName, SameOnEveryCompiler) {
  EXPECT_EQ(detail::type_name<int>(), "int");
  EXPECT_EQ(detail::type_name<render_samples::Box<render_samples::Color>>(),
            "render_samples::Box<render_samples::Color>");
  EXPECT_EQ(detail::type_name<Hidden>(), "harness::Hidden");
  EXPECT_EQ(detail::readable_type_name("{anonymous}::A"), "A");
  EXPECT_EQ(detail::readable_type_name("n::(anonymous namespace)::B"), "n::B");
  EXPECT_EQ(detail::readable_type_name("std::__cxx11::basic_string<char>"),
            "std::basic_string<char>");
}

}  // namespace
}  // namespace harness
