// Checks for test code. A failing check raises a TestFailure, which ends the test at once;
// the harness catches it on the test's thread and records the failure.
//
// Every value a check compares is shown in its report through harness::Debug<T>, whose
// primary template covers what a C++ test compares (numbers, characters, texts, enumerations,
// pointers, containers, maps, pairs, tuples, optionals, variants and any type with an
// operator<<); a specialisation of your own wins over it. Everything under harness::detail is
// the machinery behind that and may change.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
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

namespace detail {
template <class T>
std::string render(const T& value);
}  // namespace detail

// Diagnostic form of a value in check reports. Specialise it for a type of your own; the
// specialisation wins over every built-in form, also where the type sits inside a container,
// a pair or an optional:
//
//   template <>
//   struct harness::Debug<Money> {
//     static std::string render(const Money& m) { return std::to_string(m.cents) + " ct"; }
//   };
template <class T, class Enable = void>
struct Debug {
  static std::string render(const T& value) { return detail::render(value); }
};

// Bytes, as a program's output is compared, are shown whole however many there are: the
// report of a differing output is where its reader looks for the difference.
template <>
struct Debug<std::vector<std::uint8_t>> {
  static std::string render(const std::vector<std::uint8_t>& v) { return byte_list(v); }
};

template <class T>
std::string debug_render(const T& value) {
  return Debug<std::remove_cv_t<T>>::render(value);
}
inline std::string debug_render(const char* value) {
  return Debug<const char*>::render(value);
}

namespace detail {

// A container shows at most this many elements, then how many it left out: a report is read
// by a person, and a million elements would hide the rest of the run.
inline constexpr std::size_t kShownElements = 256;

// ---- Type names, as the compiler spells them in a function's signature --------------------

template <class T>
constexpr std::string_view signature_naming() {
#if defined(_MSC_VER) && !defined(__clang__)
  return __FUNCSIG__;
#else
  return __PRETTY_FUNCTION__;
#endif
}

// Where the type stands in the signature, measured once on a known type.
inline constexpr std::string_view kProbeSignature = signature_naming<double>();
inline constexpr std::size_t kTypeNameStart = kProbeSignature.find("double");
inline constexpr std::size_t kTypeNameTail =
    kProbeSignature.size() - kTypeNameStart - std::string_view("double").size();

template <class T>
constexpr std::string_view compiler_type_name() {
  const std::string_view signature = signature_naming<T>();
  return signature.substr(kTypeNameStart, signature.size() - kTypeNameStart - kTypeNameTail);
}

// The compiler's spelling made the same on every compiler: no anonymous namespace, no
// library-internal inline namespace.
std::string readable_type_name(std::string_view compiler_spelling);

template <class T>
std::string type_name() {
  return readable_type_name(compiler_type_name<T>());
}

// ---- Forms of scalars, texts and pointers, built in check.cc ------------------------------

std::string float_text(float value);
std::string float_text(double value);
std::string float_text(long double value);
// A character as a quoted literal, 'a' or '\n'; `byte` for a char, which may be half of a
// UTF-8 sequence, else a code point.
std::string char_literal(std::uint32_t code, bool byte);
// UTF-16 or UTF-32 code units as a quoted text after `prefix` (u, U or L).
std::string wide_text(std::string_view prefix, std::u32string_view code_units, bool utf16);
std::string address_text(std::uintptr_t address);
std::string byte_text(std::byte value);
// TYPE(VALUE), the form of an enumeration value without a printed form of its own.
std::string enumeration_text(std::string_view type, std::string_view value);
std::string unprintable_text(std::string_view type);

// What operator<< writes for the value; the stream itself is made in check.cc.
std::string streamed_text(void (*write)(std::ostream& out, const void* value), const void* value);
template <class T>
std::string streamed(const T& value) {
  return streamed_text([](std::ostream& out, const void* v) { out << *static_cast<const T*>(v); },
                       &value);
}

// ---- Kinds --------------------------------------------------------------------------------

template <class T>
concept CharacterType = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
    std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

template <class T>
struct IsBasicString : std::false_type {};
template <class C, class Traits, class Alloc>
struct IsBasicString<std::basic_string<C, Traits, Alloc>> : std::true_type {};
template <class C, class Traits>
struct IsBasicString<std::basic_string_view<C, Traits>> : std::true_type {};

template <class T>
concept TextObject = IsBasicString<T>::value && CharacterType<typename T::value_type>;

template <class T>
concept TextPointer =
    std::is_pointer_v<T> && CharacterType<std::remove_cv_t<std::remove_pointer_t<T>>>;

template <class T>
concept TextArray = std::is_array_v<T> &&(std::rank_v<T> == 1) &&
                    CharacterType<std::remove_cv_t<std::remove_extent_t<T>>>;

template <class T>
struct TextCharacter {
  using type = std::remove_cv_t<std::remove_pointer_t<std::decay_t<T>>>;
};
template <TextObject T>
struct TextCharacter<T> {
  using type = typename T::value_type;
};

// std::unique_ptr, std::shared_ptr and pointers like them, known by what they offer.
template <class T>
concept SmartPointer = requires(const T& pointer) {
  typename T::element_type;
  { pointer.get() } -> std::same_as<typename T::element_type*>;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};

template <class T>
struct IsTuple : std::false_type {};
template <class... Ts>
struct IsTuple<std::tuple<Ts...>> : std::true_type {};
template <class A, class B>
struct IsTuple<std::pair<A, B>> : std::true_type {};

template <class T>
concept Streamable = requires(std::ostream& out, const T& value) {
  out << value;
};

// Converts to the enumeration E alone, so that an operator<< found for it takes E itself and
// not the integer that E would otherwise promote to.
template <class E>
struct OnlyAs {
  template <class U>
  requires std::same_as<U, E>
  operator U() const;
};
template <class E>
concept StreamableEnumeration = requires(std::ostream& out, OnlyAs<E> value) {
  out << value;
};

// Ranges as <iterator> alone describes them, which spares every test file the cost of
// <ranges>.
template <class R>
using BeginType = decltype(std::ranges::begin(std::declval<R&>()));
template <class R>
using EndType = decltype(std::ranges::end(std::declval<R&>()));
template <class R>
concept Iterable = requires(R& range) {
  std::ranges::begin(range);
  std::ranges::end(range);
};
template <class R>
concept InputRange =
    Iterable<R> && std::input_iterator<BeginType<R>> && std::sentinel_for<EndType<R>, BeginType<R>>;
template <class R>
concept SizedRange = InputRange<R> && requires(R& range) {
  std::ranges::size(range);
};

// A range is read through `const T&`; a view that is not const-iterable (a filter) is copied.
template <class T>
concept ConstRange = InputRange<const T>;
template <class T>
concept CopiedRange = !ConstRange<T> && InputRange<T> && std::copy_constructible<T>;

template <class T>
concept KeyedContainer = requires {
  typename T::key_type;
  typename T::mapped_type;
};
template <class T>
concept MapRange = KeyedContainer<T> && InputRange<const T>;

// ---- Ranges -------------------------------------------------------------------------------

template <class Range, class Show>
std::string bracketed(Range&& range, std::string_view open, std::string_view close, Show show) {
  std::string out(open);
  std::size_t shown = 0;
  auto it = std::ranges::begin(range);
  const auto end = std::ranges::end(range);
  for (; it != end && shown < kShownElements; ++it, ++shown) {
    if (shown != 0) out += ", ";
    show(out, *it);
  }
  if (it != end) {
    out += ", ... ";
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(end)>, std::unreachable_sentinel_t>) {
      out += "without end";
    } else {
      std::size_t left_out = 0;
      if constexpr (SizedRange<std::remove_reference_t<Range>>) {
        left_out = static_cast<std::size_t>(std::ranges::size(range)) - shown;
      } else {
        for (; it != end; ++it) ++left_out;
      }
      out += std::to_string(left_out);
      out += " more";
    }
  }
  out += close;
  return out;
}

// An element as its range's value type: a proxy (std::vector<bool>) shows as the value it
// stands for.
template <class Range, class Element>
std::string element_text(Element&& element) {
  using Iterator = BeginType<std::remove_reference_t<Range>>;
  using Reference = std::iter_reference_t<Iterator>;
  if constexpr (std::is_reference_v<Reference>) {
    return debug_render(element);
  } else {
    const std::iter_value_t<Iterator>& value = element;
    return debug_render(value);
  }
}

template <class Range>
std::string sequence_text(Range&& range) {
  return bracketed(range, "[", "]",
                   [](std::string& out, auto&& element) { out += element_text<Range>(element); });
}

template <class Map>
std::string map_text(const Map& map) {
  return bracketed(map, "{", "}", [](std::string& out, const auto& entry) {
    out += debug_render(entry.first);
    out += ": ";
    out += debug_render(entry.second);
  });
}

template <class Tuple>
std::string tuple_text(const Tuple& tuple) {
  std::string out = "(";
  std::apply(
      [&out](const auto&... parts) {
        [[maybe_unused]] bool first = true;
        ((out += first ? "" : ", ", out += debug_render(parts), first = false), ...);
      },
      tuple);
  out += ")";
  return out;
}

// ---- The built-in forms, in order of precedence -------------------------------------------

template <class T>
std::string render(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, char>) {
    return char_literal(static_cast<unsigned char>(value), true);
  } else if constexpr (std::is_same_v<T, char8_t>) {
    std::string literal = "u8";
    literal += char_literal(value, true);
    return literal;
  } else if constexpr (CharacterType<T>) {
    const std::string_view prefix = std::is_same_v<T, wchar_t>    ? "L"
                                    : std::is_same_v<T, char16_t> ? "u"
                                                                  : "U";
    std::string literal(prefix);
    literal += char_literal(static_cast<std::uint32_t>(value), false);
    return literal;
  } else if constexpr (std::is_integral_v<T>) {
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
  } else if constexpr (std::is_floating_point_v<T>) {
    return float_text(value);
  } else if constexpr (std::is_same_v<T, std::byte>) {
    return byte_text(value);
  } else if constexpr (std::is_null_pointer_v<T>) {
    return "nullptr";
  } else if constexpr (TextObject<T> || TextPointer<T> || TextArray<T>) {
    using C = typename TextCharacter<T>::type;
    std::basic_string_view<C> text;
    if constexpr (TextPointer<T>) {
      if (value == nullptr) return "nullptr";
      text = value;
    } else if constexpr (TextArray<T>) {
      // Up to the first NUL, as the array's text, and never past its end.
      text = std::basic_string_view<C>(value, std::extent_v<T>);
      text = text.substr(0, text.find(C{}));
    } else {
      text = std::basic_string_view<C>(value.data(), value.size());
    }
    if constexpr (std::is_same_v<C, char>) {
      return harness::quoted(text);
    } else if constexpr (std::is_same_v<C, char8_t>) {
      return "u8" + harness::quoted(
                        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    } else {
      const std::u32string code_units(text.begin(), text.end());
      const std::string_view prefix = std::is_same_v<C, wchar_t>    ? "L"
                                      : std::is_same_v<C, char16_t> ? "u"
                                                                    : "U";
      return wide_text(prefix, code_units, sizeof(C) == 2);
    }
  } else if constexpr (std::is_enum_v<T>) {
    if constexpr (StreamableEnumeration<T>) {
      return streamed(value);
    } else {
      return enumeration_text(compiler_type_name<T>(),
                              render(static_cast<std::underlying_type_t<T>>(value) + 0));
    }
  } else if constexpr (std::is_pointer_v<T>) {
    if (value == nullptr) return "nullptr";
    if constexpr (std::is_function_v<std::remove_pointer_t<T>>) {
      return address_text(reinterpret_cast<std::uintptr_t>(value));
    } else {
      return address_text(
          reinterpret_cast<std::uintptr_t>(static_cast<const volatile void*>(value)));
    }
  } else if constexpr (SmartPointer<T>) {
    if (value.get() == nullptr) return "nullptr";
    return address_text(
        reinterpret_cast<std::uintptr_t>(static_cast<const volatile void*>(value.get())));
  } else if constexpr (IsOptional<T>::value) {
    return value.has_value() ? debug_render(*value) : "nullopt";
  } else if constexpr (std::is_same_v<T, std::nullopt_t>) {
    return "nullopt";
  } else if constexpr (IsVariant<T>::value) {
    if (value.valueless_by_exception()) return "valueless";
    return std::visit([](const auto& held) { return debug_render(held); }, value);
  } else if constexpr (std::is_same_v<T, std::monostate>) {
    return "monostate";
  } else if constexpr (IsTuple<T>::value) {
    return tuple_text(value);
  } else if constexpr (std::is_array_v<T>) {
    // Before operator<<, which would take the array as a pointer.
    return sequence_text<const T&>(value);
  } else if constexpr (Streamable<T>) {
    // Before ranges: a type that is a range of itself (std::filesystem::path) prints this way.
    return streamed(value);
  } else if constexpr (MapRange<T>) {
    return map_text(value);
  } else if constexpr (ConstRange<T>) {
    return sequence_text<const T&>(value);
  } else if constexpr (CopiedRange<T>) {
    T copy = value;
    return sequence_text<T&>(copy);
  } else {
    return unprintable_text(compiler_type_name<T>());
  }
}

// ---- Comparing ----------------------------------------------------------------------------

template <class L, class R>
concept EqualityComparable = requires(const L& left, const R& right) {
  { left == right } -> std::convertible_to<bool>;
};
template <class L, class R>
concept InequalityComparable = requires(const L& left, const R& right) {
  { left != right } -> std::convertible_to<bool>;
};
template <class L, class R>
concept OrderComparable = requires(const L& left, const R& right) {
  { left < right } -> std::convertible_to<bool>;
};

// "assertion `left OP right` failed[: message]\n  left: L\n right: R".
std::string comparison_report(std::string_view operator_text, std::string_view message,
                              std::string_view left, std::string_view right);

// What the callable being checked threw, from within a handler: "TYPE, what(): \"TEXT\"" or
// the type alone. A check that failed inside the callable is rethrown as it is.
std::string thrown_description();

}  // namespace detail

namespace detail {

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

}  // namespace detail

// Fails with the equality report unless the values are equal; each side is shown in its own
// type's form.
template <class L, class R>
void check_eq(const L& left, const R& right, std::string_view message = {},
              std::source_location where = std::source_location::current()) {
  static_assert(detail::EqualityComparable<L, R>,
                "check_eq: the two values cannot be compared with ==");
  if constexpr (detail::EqualityComparable<L, R>) {
    if (!detail::values_equal(left, right)) {
      fail(detail::equality_report(message, debug_render(left), debug_render(right)), where);
    }
  }
}

// Fails with "assertion `left != right` failed" and both values unless they differ.
template <class L, class R>
void check_ne(const L& left, const R& right, std::string_view message = {},
              std::source_location where = std::source_location::current()) {
  static_assert(detail::InequalityComparable<L, R>,
                "check_ne: the two values cannot be compared with !=");
  if constexpr (detail::InequalityComparable<L, R>) {
    bool differ;
    if constexpr (detail::ComparableInteger<L> && detail::ComparableInteger<R>) {
      differ = std::cmp_not_equal(left, right);
    } else {
      differ = left != right;
    }
    if (!differ) {
      fail(detail::comparison_report("!=", message, debug_render(left), debug_render(right)),
           where);
    }
  }
}

namespace detail {

enum class Order { Less, LessEqual, Greater, GreaterEqual };

// The ordering checks, each a comparison written with < alone for types that have nothing
// else, and integers by value.
template <Order order, class L, class R>
void check_order(const L& left, const R& right, std::string_view message,
                 std::source_location where) {
  bool holds;
  if constexpr (ComparableInteger<L> && ComparableInteger<R>) {
    if constexpr (order == Order::Less) holds = std::cmp_less(left, right);
    if constexpr (order == Order::LessEqual) holds = std::cmp_less_equal(left, right);
    if constexpr (order == Order::Greater) holds = std::cmp_greater(left, right);
    if constexpr (order == Order::GreaterEqual) holds = std::cmp_greater_equal(left, right);
  } else {
    if constexpr (order == Order::Less) holds = left < right;
    if constexpr (order == Order::LessEqual) holds = left <= right;
    if constexpr (order == Order::Greater) holds = left > right;
    if constexpr (order == Order::GreaterEqual) holds = left >= right;
  }
  if (!holds) {
    constexpr std::string_view operator_text = order == Order::Less        ? "<"
                                               : order == Order::LessEqual ? "<="
                                               : order == Order::Greater   ? ">"
                                                                           : ">=";
    fail(comparison_report(operator_text, message, debug_render(left), debug_render(right)), where);
  }
}

template <class L, class R>
concept LessEqualComparable = requires(const L& left, const R& right) {
  { left <= right } -> std::convertible_to<bool>;
};
template <class L, class R>
concept GreaterComparable = requires(const L& left, const R& right) {
  { left > right } -> std::convertible_to<bool>;
};
template <class L, class R>
concept GreaterEqualComparable = requires(const L& left, const R& right) {
  { left >= right } -> std::convertible_to<bool>;
};

// "assertion `|left - right| <= tolerance` failed[: message]" with both values, their
// difference and the tolerance.
std::string near_report(std::string_view message, std::string_view left, std::string_view right,
                        std::string_view difference, std::string_view tolerance);

// "assertion `callable throws TYPE` failed[: message]\nthrown: WHAT".
std::string throws_report(std::string_view type, std::string_view message, std::string_view thrown);
// "assertion `callable does not throw` failed[: message]\nthrown: WHAT".
std::string nothrow_report(std::string_view message, std::string_view thrown);

}  // namespace detail

// Fails with "assertion `left < right` failed" and both values unless left < right.
template <class L, class R>
void check_lt(const L& left, const R& right, std::string_view message = {},
              std::source_location where = std::source_location::current()) {
  static_assert(detail::OrderComparable<L, R>,
                "check_lt: the two values cannot be compared with <");
  if constexpr (detail::OrderComparable<L, R>) {
    detail::check_order<detail::Order::Less>(left, right, message, where);
  }
}

// Fails with "assertion `left <= right` failed" and both values unless left <= right.
template <class L, class R>
void check_le(const L& left, const R& right, std::string_view message = {},
              std::source_location where = std::source_location::current()) {
  static_assert(detail::LessEqualComparable<L, R>,
                "check_le: the two values cannot be compared with <=");
  if constexpr (detail::LessEqualComparable<L, R>) {
    detail::check_order<detail::Order::LessEqual>(left, right, message, where);
  }
}

// Fails with "assertion `left > right` failed" and both values unless left > right.
template <class L, class R>
void check_gt(const L& left, const R& right, std::string_view message = {},
              std::source_location where = std::source_location::current()) {
  static_assert(detail::GreaterComparable<L, R>,
                "check_gt: the two values cannot be compared with >");
  if constexpr (detail::GreaterComparable<L, R>) {
    detail::check_order<detail::Order::Greater>(left, right, message, where);
  }
}

// Fails with "assertion `left >= right` failed" and both values unless left >= right.
template <class L, class R>
void check_ge(const L& left, const R& right, std::string_view message = {},
              std::source_location where = std::source_location::current()) {
  static_assert(detail::GreaterEqualComparable<L, R>,
                "check_ge: the two values cannot be compared with >=");
  if constexpr (detail::GreaterEqualComparable<L, R>) {
    detail::check_order<detail::Order::GreaterEqual>(left, right, message, where);
  }
}

// Fails unless |left - right| <= tolerance, showing the difference. Equal values pass, equal
// infinities included; a NaN on either side never does.
template <class L, class R, class T>
void check_near(const L& left, const R& right, const T& tolerance, std::string_view message = {},
                std::source_location where = std::source_location::current()) {
  static_assert(std::is_arithmetic_v<L> && std::is_arithmetic_v<R> && std::is_arithmetic_v<T>,
                "check_near: left, right and tolerance must be numbers");
  if constexpr (std::is_arithmetic_v<L> && std::is_arithmetic_v<R> && std::is_arithmetic_v<T>) {
    using Common = std::common_type_t<L, R, T>;
    using F = std::conditional_t<std::is_floating_point_v<Common>, Common, double>;
    const F l = static_cast<F>(left);
    const F r = static_cast<F>(right);
    const F difference = l > r ? l - r : r - l;
    // <= both ways is ==, without the warning some projects turn on for == of floats.
    if ((l <= r && l >= r) || difference <= static_cast<F>(tolerance)) return;
    fail(detail::near_report(message, debug_render(left), debug_render(right),
                             debug_render(difference), debug_render(tolerance)),
         where);
  }
}

// Passes when `callable` throws E or a type derived from E; otherwise fails saying what
// happened instead: nothing thrown, or the type thrown with its what(). A check failing inside
// the callable ends the test with its own report.
template <class E, class F>
void check_throws(F&& callable, std::string_view message = {},
                  std::source_location where = std::source_location::current()) {
  static_assert(std::invocable<F&>, "check_throws takes a callable of no arguments");
  if constexpr (std::invocable<F&>) {
    std::string thrown;
    try {
      callable();
      thrown = "nothing";
    } catch (const E&) {
      return;
    } catch (...) {
      thrown = detail::thrown_description();
    }
    fail(detail::throws_report(detail::type_name<E>(), message, thrown), where);
  }
}

// Fails unless `callable` returns without throwing, showing what it threw. A check failing
// inside the callable ends the test with its own report.
template <class F>
void check_nothrow(F&& callable, std::string_view message = {},
                   std::source_location where = std::source_location::current()) {
  static_assert(std::invocable<F&>, "check_nothrow takes a callable of no arguments");
  if constexpr (std::invocable<F&>) {
    std::string thrown;
    try {
      callable();
      return;
    } catch (...) {
      thrown = detail::thrown_description();
    }
    fail(detail::nothrow_report(message, thrown), where);
  }
}

namespace detail {

// The containment report, with both texts in quoted form:
// "assertion `text contains needle` failed[: message]\n  text: T\nneedle: N".
std::string containment_report(std::string_view message, std::string_view text,
                               std::string_view needle);

}  // namespace detail

// Fails with the containment report unless `text` contains `needle`.
void check_contains(std::string_view text, std::string_view needle, std::string_view message = {},
                    std::source_location where = std::source_location::current());

// Fails with `message_template`, its first "{}" replaced by `value`, unless `condition`.
void check(bool condition, std::string_view message_template, std::string_view value = {},
           std::source_location where = std::source_location::current());

namespace detail {

// Fills the first "{}" of `text_template` with `value`.
std::string fill_placeholder(std::string_view text_template, std::string_view value);

}  // namespace detail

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
