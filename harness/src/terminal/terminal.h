// Standard output as the reporters see it, and the terminal that can colour words.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "harness/result.h"
#include "options.h"

namespace harness {

// Colour numbers 0..7 (black, red, green, yellow, blue, magenta, cyan, white); +8 = bright.
using Color = std::uint32_t;
inline constexpr Color kRed = 1;
inline constexpr Color kGreen = 2;
inline constexpr Color kYellow = 3;
inline constexpr Color kCyan = 6;

// An I/O failure of a write or flush; the harness main reports it and exits with 101.
class IoError {
 public:
  explicit IoError(OsError error) : error_(std::move(error)) {}
  const OsError& error() const { return error_; }
  std::string describe() const { return error_.describe(); }

 private:
  OsError error_;
};

// A byte sink. Write failures raise IoError.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void write_all(std::string_view bytes) = 0;
  virtual void flush() = 0;
};

// Standard output, written at descriptor level (no stdio buffering).
std::unique_ptr<OutputStream> make_stdout_stream();

// An output stream that can change the foreground colour.
class Terminal : public OutputStream {
 public:
  // Issues a colour change; false when the terminal cannot show that colour.
  virtual bool set_foreground(Color color) = 0;
  // Issues a reset to the default colours; false when the terminal cannot reset.
  virtual bool reset() = 0;
};

// The terminal for standard output: from the terminfo database when TERM leads to a usable
// entry, else the console. Null only where no terminal can be created at all.
std::unique_ptr<Terminal> make_stdout_terminal(const EnvLookup& env);

// Whether the text reporters colour their words.
bool use_color(ColorMode mode, bool no_capture, bool stdout_is_terminal, const EnvLookup& env);

}  // namespace harness
