// Checks for test code. A failing check raises a TestFailure, which ends the test at once;
// the harness catches it on the test's thread and records the failure.
#pragma once

#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "harness/debug_text.h"
#include "harness/result.h"

namespace harness {

// The value a failing check raises: the message and the place of the check.
class TestFailure {
 public:
  TestFailure(std::string message, std::source_location where)
      : message_(std::move(message)), where_(where) {}
  const std::string& message() const { return message_; }
  const std::source_location& where() const { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

// Ends the test with `message`.
[[noreturn]] void fail(std::string message,
                       std::source_location where = std::source_location::current());

// Diagnostic form of a value in equality reports. Specialise for further types.
template <class T, class Enable = void>
struct Debug;

template <class T>
struct Debug<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::string render(T value) { return std::to_string(value); }
};
template <>
struct Debug<bool> {
  static std::string render(bool value) { return value ? "true" : "false"; }
};

template <>
struct Debug<std::string> {
  static std::string render(const std::string& v) { return harness::quoted(v); }
};
template <>
struct Debug<std::string_view> {
  static std::string render(std::string_view v) { return harness::quoted(v); }
};
template <>
struct Debug<const char*> {
  static std::string render(const char* v) { return harness::quoted(v); }
};
template <>
struct Debug<std::vector<std::uint8_t>> {
  static std::string render(const std::vector<std::uint8_t>& v) { return byte_list(v); }
};

template <class T>
std::string debug_render(const T& value) {
  return Debug<std::decay_t<T>>::render(value);
}
inline std::string debug_render(const char* value) {
  return Debug<const char*>::render(value);
}

// The equality report: "assertion `left == right` failed[: message]\n  left: L\n right: R".
std::string equality_report(std::string_view message, std::string_view left,
                            std::string_view right);

// The integer types whose values std::cmp_equal compares: neither bool nor a character type.
template <class T>
concept ComparableInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
    !std::is_same_v<T, char32_t>;

// Integers compare by value whatever their signedness (-1 never equals a large unsigned), so
// a count compares with a literal without a cast; other values compare with ==.
template <class L, class R>
bool values_equal(const L& left, const R& right) {
  if constexpr (ComparableInteger<L> && ComparableInteger<R>) {
    return std::cmp_equal(left, right);
  } else {
    return left == right;
  }
}

// Fails with the equality report unless the values are equal; each side is shown in its own
// type's form.
template <class L, class R>
void check_eq(const L& left, const R& right, std::string_view message = {},
              std::source_location where = std::source_location::current()) {
  if (!values_equal(left, right)) {
    fail(equality_report(message, debug_render(left), debug_render(right)), where);
  }
}

// The containment report, with both texts in quoted form:
// "assertion `text contains needle` failed[: message]\n  text: T\nneedle: N".
std::string containment_report(std::string_view message, std::string_view text,
                               std::string_view needle);

// Fails with the containment report unless `text` contains `needle`.
void check_contains(std::string_view text, std::string_view needle, std::string_view message = {},
                    std::source_location where = std::source_location::current());

// Fails with `message_template`, its first "{}" replaced by `value`, unless `condition`.
void check(bool condition, std::string_view message_template, std::string_view value = {},
           std::source_location where = std::source_location::current());

// Fills the first "{}" of `text_template` with `value`.
std::string fill_placeholder(std::string_view text_template, std::string_view value);

// Error types usable with unwrap/expect provide `describe()`, their diagnostic form.
template <class T, class E>
T unwrap(Result<T, E> result, std::source_location where = std::source_location::current()) {
  if (!result.ok()) {
    fail("called `Result::unwrap()` on an `Err` value: " + result.error().describe(), where);
  }
  return std::move(result).value();
}

// A step with a message of its own: fails with "message: <error description>".
template <class T, class E>
T expect(Result<T, E> result, std::string_view message,
         std::source_location where = std::source_location::current()) {
  if (!result.ok()) {
    fail(std::string(message) + ": " + result.error().describe(), where);
  }
  return std::move(result).value();
}

}  // namespace harness
