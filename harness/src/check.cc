// Checks for test code and the texts of their failure reports.
#include "harness/check.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>

#include "compiler_abi.h"
#include "harness/debug_text.h"
#include "harness/harness.h"

namespace harness {

// Reports by throwing: the TestFailure carries the message and the place to whatever catches it,
// and thrown_description lets it pass through rather than describing it.
void fail(std::string message, std::source_location where) {
  throw TestFailure(std::move(message), where);
}

namespace {

// "assertion `ASSERTION` failed[: message]", the head of every check's report.
std::string assertion_head(std::string_view assertion, std::string_view message) {
  // Example: assertion "left == right" with an empty message gives "assertion `left == right`
  // failed"; with message "sizes" it gives "assertion `left == right` failed: sizes".
  std::string head = "assertion `";
  head += assertion;
  head += "` failed";
  if (!message.empty()) {
    head += ": ";
    head += message;
  }
  return head;
}

// The head and one line per value, each label right-aligned so that the values start in the
// same column in every report.
std::string assertion_report(std::string_view assertion, std::string_view message,
                             std::string_view first_label, std::string_view first,
                             std::string_view second_label, std::string_view second) {
  // The labels come padded by the caller. The report has no line end after the second value.
  std::string report = assertion_head(assertion, message);
  report += "\n";
  report += first_label;
  report += first;
  report += "\n";
  report += second_label;
  report += second;
  return report;
}

// The head and what was thrown instead.
std::string thrown_report(std::string_view assertion, std::string_view message,
                          std::string_view thrown) {
  std::string report = assertion_head(assertion, message);
  report += "\nthrown: ";
  report += thrown;
  return report;
}

}  // namespace

namespace detail {

std::string equality_report(std::string_view message, std::string_view left,
                            std::string_view right) {
  // Both labels are eight characters wide, so the two values start in the same column.
  return assertion_report("left == right", message, "  left: ", left, " right: ", right);
}

std::string comparison_report(std::string_view operator_text, std::string_view message,
                              std::string_view left, std::string_view right) {
  // An operator_text of "<" gives the assertion "left < right".
  std::string assertion = "left ";
  assertion += operator_text;
  assertion += " right";
  return assertion_report(assertion, message, "  left: ", left, " right: ", right);
}

std::string near_report(std::string_view message, std::string_view left, std::string_view right,
                        std::string_view difference, std::string_view tolerance) {
  // Labels here are twelve characters wide, matching "difference: " and " tolerance: " below, so
  // all four values line up.
  std::string report = assertion_report("|left - right| <= tolerance", message,
                                        "      left: ", left, "     right: ", right);
  report += "\ndifference: ";
  report += difference;
  report += "\n tolerance: ";
  report += tolerance;
  return report;
}

std::string throws_report(std::string_view type, std::string_view message,
                          std::string_view thrown) {
  return thrown_report("callable throws " + std::string(type), message, thrown);
}

std::string nothrow_report(std::string_view message, std::string_view thrown) {
  return thrown_report("callable does not throw", message, thrown);
}

// A bare `throw;` rethrows the exception being handled, so this works only inside a catch handler.
// Each handler below either passes the exception on or returns its description.
std::string thrown_description() {
  try {
    throw;
  } catch (const TestFailure&) {
    // A check that failed inside the callable keeps propagating as the test's failure instead of
    // being reported as what the callable threw.
    throw;
  } catch (const compiler_abi::ForcedUnwind&) {
    // A forced unwind is passed on and never turned into a description.
    throw;
  } catch (const std::exception& error) {
    // typeid on a reference to a polymorphic type gives the dynamic type, so an exception derived
    // from std::exception is named by its own type, followed by its quoted what() text.
    return readable_type_name(compiler_abi::readable_type_name(&typeid(error))) +
           ", what(): " + quoted(error.what());
  } catch (...) {
    // A thrown value of any other type gets only its name, or a fixed sentence when no type can be
    // found.
    const std::type_info* type = compiler_abi::current_exception_type();
    if (type == nullptr) return "an exception of a type that cannot be named";
    return readable_type_name(compiler_abi::readable_type_name(type));
  }
}

namespace {

void erase_all(std::string& text, std::string_view part) {
  // The search resumes where the removed part began, so a repeat that directly follows a removed
  // one is removed too.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
}

}  // namespace

std::string readable_type_name(std::string_view compiler_spelling) {
  std::string name(compiler_spelling);
  // GCC, Clang and MSVC each spell the anonymous namespace their own way; a report reads the
  // same from every compiler without it.
  erase_all(name, "(anonymous namespace)::");
  erase_all(name, "{anonymous}::");
  erase_all(name, "`anonymous namespace'::");
  // libstdc++'s inline namespace and ABI tag of its new string ABI.
  erase_all(name, "__cxx11::");
  erase_all(name, "[abi:cxx11]");
  return name;
}

namespace {

template <class F>
std::string shortest_float_text(F value) {
  // Shortest text that reads back as the same value: 0.1, 1e+100, -inf, nan.
  char text[64];
  // std::to_chars with no format or precision writes the shortest form that reads back as the same
  // value. The 64-byte buffer takes that form for each of the three floating types.
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

// The value arrives untyped; `write` is expected to turn it back into its own type and stream it,
// and whatever it streams becomes the text.
std::string streamed_text(void (*write)(std::ostream& out, const void* value), const void* value) {
  std::ostringstream out;
  write(out, value);
  return out.str();
}

std::string float_text(float value) {
  return shortest_float_text(value);
}
std::string float_text(double value) {
  return shortest_float_text(value);
}
std::string float_text(long double value) {
  return shortest_float_text(value);
}

std::string char_literal(std::uint32_t code, bool byte) {
  std::string inner;
  // A single byte of 0x80 or above is shown as two hex digits, so 0xe9 gives '\xe9'.
  if (byte && code >= 0x80) {
    inner = "\\x";
    inner += kHexDigits[code >> 4];
    inner += kHexDigits[code & 0xf];
  } else if (code == '\'') {
    inner = "\\'";
  } else if (code == '"') {
    inner = "\"";
  } else if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
    // Not a character at all: its number, in the form quoted() gives control characters.
    inner = "\\u{";
    std::string digits;
    do {
      digits.insert(digits.begin(), kHexDigits[code & 0xf]);
      code >>= 4;
    } while (code != 0);
    inner += digits;
    inner += "}";
  } else {
    // The code point is encoded as UTF-8 so that quoted() escapes it as it escapes strings.
    // Quoted's first and last characters are then cut off. Example: 0xe9 becomes the two bytes
    // 0xc3 0xa9.
    std::string utf8;
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
      utf8 += static_cast<char>(0xc0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      utf8 += static_cast<char>(0xe0 | (code >> 12));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      utf8 += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      utf8 += static_cast<char>(0xf0 | (code >> 18));
      utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      utf8 += static_cast<char>(0x80 | (code & 0x3f));
    }
    const std::string text = quoted(utf8);
    inner = text.substr(1, text.size() - 2);
  }
  return "'" + inner + "'";
}

std::string wide_text(std::string_view prefix, std::u32string_view code_units, bool utf16) {
  std::string out = "\"";
  for (std::size_t i = 0; i < code_units.size(); ++i) {
    std::uint32_t code = code_units[i];
    if (utf16) {
      // Only the low 16 bits of each unit count as UTF-16.
      code &= 0xffff;
      if (code >= 0xd800 && code <= 0xdbff && i + 1 < code_units.size()) {
        const std::uint32_t low = code_units[i + 1] & 0xffff;
        if (low >= 0xdc00 && low <= 0xdfff) {
          code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          ++i;
        }
      }
    }
    std::string literal = char_literal(code, false);
    std::string inner = literal.substr(1, literal.size() - 2);
    // Inside double quotes it is the double quote that needs its backslash.
    if (inner == "\\'") inner = "'";
    if (inner == "\"") inner = "\\\"";
    out += inner;
  }
  out += "\"";
  // The prefix goes before the opening quote, so "u" gives u"...".
  return std::string(prefix) + out;
}

std::string address_text(std::uintptr_t address) {
  // Two hex digits per byte are enough for any address. The digits are lowercase and unpadded, so
  // 255 gives "0xff".
  char digits[2 * sizeof address + 1];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, address, 16);
  return "0x" + std::string(digits, written.ptr);
}

std::string byte_text(std::byte value) {
  // Always two digits, so 10 gives "0x0a".
  const auto bits = std::to_integer<unsigned>(value);
  std::string text = "0x";
  text += kHexDigits[bits >> 4];
  text += kHexDigits[bits & 0xf];
  return text;
}

std::string enumeration_text(std::string_view type, std::string_view value) {
  return readable_type_name(type) + "(" + std::string(value) + ")";
}

std::string unprintable_text(std::string_view type) {
  return readable_type_name(type) + " (no printable form)";
}

std::string containment_report(std::string_view message, std::string_view text,
                               std::string_view needle) {
  return assertion_report("text contains needle", message, "  text: ", quoted(text),
                          "needle: ", quoted(needle));
}

std::string fill_placeholder(std::string_view text_template, std::string_view value) {
  // Only the first "{}" is filled, and a "{}" inside the value is kept as it is. A template
  // without a placeholder comes back unchanged.
  const std::size_t at = text_template.find("{}");
  if (at == std::string_view::npos) return std::string(text_template);
  std::string filled(text_template.substr(0, at));
  filled += value;
  filled += text_template.substr(at + 2);
  return filled;
}

}  // namespace detail

void check_contains(std::string_view text, std::string_view needle, std::string_view message,
                    std::source_location where) {
  // An empty needle is found in any text, so that check always passes.
  if (text.find(needle) == std::string_view::npos) {
    fail(detail::containment_report(message, text, needle), where);
  }
}

void check(bool condition, std::string_view message_template, std::string_view value,
           std::source_location where) {
  // The message is built only when the check fails, so a passing check costs no string work.
  if (!condition) fail(detail::fill_placeholder(message_template, value), where);
}

TestResult TestResult::from_status_code(int code) {
  // Any non-zero code fails, and the code is quoted in the message. Example: 3 gives "...status
  // code (3)...".
  if (code == 0) return success();
  return failure("the test returned a termination value with a non-zero status code (" +
                 std::to_string(code) + ") which indicates a failure");
}

}  // namespace harness
