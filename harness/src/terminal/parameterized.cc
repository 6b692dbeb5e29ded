// The terminfo(5) parameterized-string language: plain bytes are copied, "%" introduces an
// operator on a stack of 32-bit numbers. Arithmetic wraps like the C implementations'
// int arithmetic, except that it is defined for every input.
#include "terminal/parameterized.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace harness {
namespace {

// Widths and precisions beyond this are refused: they can only come from a malformed entry,
// and honouring them would let a few bytes of capability ask for gigabytes of output.
constexpr std::uint32_t kMaxFieldWidth = 0xFFFF;

struct Failure {
  std::string message;
};

// printf-style options between "%" and one of d, o, x, X, s.
struct FormatSpec {
  bool left_align = false;  // '-'
  bool plus_sign = false;   // '+'
  bool space_sign = false;  // ' '
  bool alternate = false;   // '#'
  bool zero_pad = false;    // a leading '0'
  std::uint32_t width = 0;
  std::optional<std::uint32_t> precision;
};

std::string digits_in_base(std::uint32_t magnitude, unsigned base, bool upper) {
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string digits;
  do {
    digits.push_back(alphabet[magnitude % base]);
    magnitude /= base;
  } while (magnitude != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// Formats one number as printf(3) would for a 32-bit int with the given conversion.
std::string format_number(std::int32_t value, char conversion, const FormatSpec& spec) {
  const bool is_signed = conversion == 'd';
  const bool negative = is_signed && value < 0;
  // Unsigned conversions read the two's-complement bits, as printf does for an int argument.
  const std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  const unsigned base = conversion == 'o' ? 8 : (conversion == 'd' ? 10 : 16);

  std::string digits = digits_in_base(magnitude, base, conversion == 'X');
  if (spec.precision) {
    if (*spec.precision == 0 && magnitude == 0) digits.clear();
    if (digits.size() < *spec.precision) digits.insert(0, *spec.precision - digits.size(), '0');
  }

  // A view of a literal, assembled below by appending: assigning short literals to a
  // std::string and concatenating temporaries trips g++ 12's -Wmaybe-uninitialized and
  // -Wrestrict false positives at -O2 and above.
  std::string_view prefix;
  if (is_signed) {
    if (negative) {
      prefix = "-";
    } else if (spec.plus_sign) {
      prefix = "+";
    } else if (spec.space_sign) {
      prefix = " ";
    }
  } else if (spec.alternate) {
    if (conversion == 'o') {
      if (digits.empty() || digits.front() != '0') digits.insert(0, 1, '0');
    } else if (magnitude != 0) {
      prefix = conversion == 'X' ? "0X" : "0x";
    }
  }

  const std::size_t length = prefix.size() + digits.size();
  const std::size_t fill = length >= spec.width ? 0 : spec.width - length;
  const bool pad_after = spec.left_align;
  const bool pad_with_zeros = !pad_after && spec.zero_pad && !spec.precision;
  std::string formatted;
  formatted.reserve(length + fill);
  if (!pad_after && !pad_with_zeros) formatted.append(fill, ' ');
  formatted.append(prefix);
  if (pad_with_zeros) formatted.append(fill, '0');
  formatted.append(digits);
  if (pad_after) formatted.append(fill, ' ');
  return formatted;
}

std::int32_t wrap(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
}

// Division and remainder as C's int operations, made total: division by zero yields 0 (as
// ncurses does) and INT_MIN / -1 wraps.
std::int32_t divide(std::int32_t x, std::int32_t y) {
  if (y == 0) return 0;
  if (y == -1) return wrap(-static_cast<std::int64_t>(x));
  return x / y;
}
std::int32_t modulo(std::int32_t x, std::int32_t y) {
  if (y == 0 || y == -1) return 0;
  return x % y;
}

class Expander {
 public:
  Expander(std::string_view capability, std::span<const std::int32_t> params,
           StaticVariables& statics)
      : text_(capability), statics_(statics) {
    std::copy_n(params.begin(), std::min<std::size_t>(params.size(), params_.size()),
                params_.begin());
  }

  std::string run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '%') {
        // An operator cut off by the end of the capability is dropped, like the trailing
        // bytes of a truncated printf format.
        if (pos_ >= text_.size()) break;
        operation(text_[pos_++]);
      } else {
        out_.push_back(c);
      }
    }
    return std::move(out_);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::array<std::int32_t, 9> params_{};
  std::array<std::int32_t, 26> dynamics_{};
  StaticVariables& statics_;
  std::vector<std::int32_t> stack_;
  std::string out_;

  [[noreturn]] static void fail(std::string message) { throw Failure{std::move(message)}; }

  std::int32_t pop() {
    if (stack_.empty()) fail("stack is empty");
    const std::int32_t top = stack_.back();
    stack_.pop_back();
    return top;
  }
  void push(std::int32_t value) { stack_.push_back(value); }
  void push(bool value) { stack_.push_back(value ? 1 : 0); }

  std::optional<char> next() {
    if (pos_ >= text_.size()) return std::nullopt;
    return text_[pos_++];
  }

  void operation(char op) {
    switch (op) {
      case '%':
        out_.push_back('%');
        return;
      case 'c':
        out_.push_back(static_cast<char>(pop()));
        return;
      case 'p':
        return push_param();
      case 'P':
        return set_variable();
      case 'g':
        return get_variable();
      case '\'':
        return char_constant();
      case '{':
        return int_constant();
      case 'l':
        pop();
        fail("a non-str was used with %l");
      case 'i':
        params_[0] = wrap(std::int64_t{params_[0]} + 1);
        params_[1] = wrap(std::int64_t{params_[1]} + 1);
        return;
      case '?':
      case ';':
        return;
      case 't':
        if (pop() == 0) skip_past_else_or_end();
        return;
      case 'e':
        skip_past_end();
        return;
      case '!':
        push(pop() == 0);
        return;
      case '~':
        push(static_cast<std::int32_t>(~pop()));
        return;
      case 'd':
      case 'o':
      case 'x':
      case 'X':
      case 's':
        return write_formatted(op, FormatSpec{});
      case ':':
      case '#':
      case ' ':
      case '.':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        --pos_;
        return format_with_options();
      default:
        break;
    }
    if (binary_operation(op)) return;
    fail(std::string("unrecognized format option ") + op);
  }

  bool binary_operation(char op) {
    if (std::string_view("+-*/m&|^=><AO").find(op) == std::string_view::npos) return false;
    const std::int32_t y = pop();
    const std::int32_t x = pop();
    switch (op) {
      case '+':
        push(wrap(std::int64_t{x} + y));
        break;
      case '-':
        push(wrap(std::int64_t{x} - y));
        break;
      case '*':
        push(wrap(std::int64_t{x} * y));
        break;
      case '/':
        push(divide(x, y));
        break;
      case 'm':
        push(modulo(x, y));
        break;
      case '&':
        push(static_cast<std::int32_t>(x & y));
        break;
      case '|':
        push(static_cast<std::int32_t>(x | y));
        break;
      case '^':
        push(static_cast<std::int32_t>(x ^ y));
        break;
      case '=':
        push(x == y);
        break;
      case '>':
        push(x > y);
        break;
      case '<':
        push(x < y);
        break;
      case 'A':
        push(x != 0 && y != 0);
        break;
      case 'O':
        push(x != 0 || y != 0);
        break;
    }
    return true;
  }

  void push_param() {
    const auto digit = next();
    if (!digit) return;
    if (*digit < '1' || *digit > '9') fail("bad param number");
    push(params_[static_cast<std::size_t>(*digit - '1')]);
  }

  // The variable a name refers to, or null when the name is no letter.
  std::int32_t* variable(char name) {
    if (name >= 'a' && name <= 'z') return &dynamics_[static_cast<std::size_t>(name - 'a')];
    if (name >= 'A' && name <= 'Z') return &statics_.values[static_cast<std::size_t>(name - 'A')];
    return nullptr;
  }

  void set_variable() {
    const auto name = next();
    if (!name) return;
    std::int32_t* slot = variable(*name);
    if (slot == nullptr) fail("bad variable name in %P");
    *slot = pop();
  }

  void get_variable() {
    const auto name = next();
    if (!name) return;
    const std::int32_t* slot = variable(*name);
    if (slot == nullptr) fail("bad variable name in %g");
    push(*slot);
  }

  void char_constant() {
    const auto value = next();
    if (!value) return;
    const auto close = next();
    if (!close) return;
    if (*close != '\'') fail("malformed character constant");
    push(static_cast<std::int32_t>(static_cast<unsigned char>(*value)));
  }

  void int_constant() {
    std::int64_t value = 0;
    while (const auto c = next()) {
      if (*c == '}') {
        push(static_cast<std::int32_t>(value));
        return;
      }
      if (*c < '0' || *c > '9') fail("bad int constant");
      value = value * 10 + (*c - '0');
      if (value > std::numeric_limits<std::int32_t>::max()) fail("int constant too large");
    }
  }

  // Reads "[:]flags width .precision" up to the conversion character and writes the popped
  // number. The ':' lets '-' and '+' be flags rather than the subtraction and addition
  // operators.
  void format_with_options() {
    FormatSpec spec;
    enum class Stage { Flags, Width, Precision } stage = Stage::Flags;
    if (text_[pos_] == ':') ++pos_;
    while (const auto c = next()) {
      switch (*c) {
        case 'd':
        case 'o':
        case 'x':
        case 'X':
        case 's':
          return write_formatted(*c, spec);
        default:
          break;
      }
      if (stage == Stage::Flags) {
        bool is_flag = true;
        switch (*c) {
          case '-':
            spec.left_align = true;
            break;
          case '+':
            spec.plus_sign = true;
            break;
          case ' ':
            spec.space_sign = true;
            break;
          case '#':
            spec.alternate = true;
            break;
          case '0':
            spec.zero_pad = true;
            break;
          default:
            is_flag = false;
        }
        if (is_flag) continue;
        stage = Stage::Width;
      }
      if (*c == '.' && stage == Stage::Width) {
        stage = Stage::Precision;
        spec.precision = 0;
        continue;
      }
      if (*c < '0' || *c > '9') fail("invalid format specifier");
      const std::uint32_t digit = static_cast<std::uint32_t>(*c - '0');
      if (stage == Stage::Width) {
        spec.width = spec.width * 10 + digit;
        if (spec.width > kMaxFieldWidth) fail("format width overflow");
      } else {
        *spec.precision = *spec.precision * 10 + digit;
        if (*spec.precision > kMaxFieldWidth) fail("format precision overflow");
      }
    }
  }

  void write_formatted(char conversion, const FormatSpec& spec) {
    const std::int32_t value = pop();
    if (conversion == 's') fail("non-number on stack with %s");
    out_ += format_number(value, conversion, spec);
  }

  // After a false %t: continue after the %e or %; that belongs to this %?, stepping over
  // nested conditionals.
  void skip_past_else_or_end() { skip_until(true); }
  // After a taken branch reaches %e: continue after the matching %;.
  void skip_past_end() { skip_until(false); }

  void skip_until(bool stop_at_else) {
    int depth = 0;
    while (pos_ < text_.size()) {
      if (text_[pos_++] != '%' || pos_ >= text_.size()) continue;
      const char op = text_[pos_++];
      if (op == '?') {
        ++depth;
      } else if (op == ';') {
        if (depth == 0) return;
        --depth;
      } else if (op == 'e' && stop_at_else && depth == 0) {
        return;
      }
    }
  }
};

}  // namespace

Result<std::string, ExpansionError> expand_parameterized(std::string_view capability,
                                                         std::span<const std::int32_t> params,
                                                         StaticVariables& variables) {
  try {
    return Expander(capability, params, variables).run();
  } catch (Failure& failure) {
    return ExpansionError{std::move(failure.message)};
  }
}

Result<std::string, ExpansionError> expand_parameterized(std::string_view capability,
                                                         std::span<const std::int32_t> params) {
  StaticVariables variables;
  return expand_parameterized(capability, params, variables);
}

}  // namespace harness
