// A terminal that colours by setting the console's text attributes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "terminal/terminal.h"

namespace harness {

// The console of standard output, as far as colour goes.
class Console {
 public:
  virtual ~Console() = default;
  // The current text attributes, when they can be read.
  virtual std::optional<std::uint16_t> text_attributes() = 0;
  // Sets the text attributes; failures are not reported.
  virtual void set_text_attributes(std::uint16_t attributes) = 0;
};

// The platform's console.
std::unique_ptr<Console> make_platform_console();

// Console attribute words and colour numbers. The console orders its colour bits blue,
// green, red from the lowest bit up, the reverse of the colour numbers, so the three low bits
// go through a fixed permutation (its own inverse) in both directions.
std::uint16_t foreground_attribute_bits(Color color);
std::uint16_t background_attribute_bits(Color color);
Color foreground_from_attributes(std::uint16_t attributes);
Color background_from_attributes(std::uint16_t attributes);

class ConsoleTerminal final : public Terminal {
 public:
  // Defaults come from the console's current attributes, else white on black.
  ConsoleTerminal(std::unique_ptr<OutputStream> out, std::unique_ptr<Console> console);

  void write_all(std::string_view bytes) override { out_->write_all(bytes); }
  void flush() override { out_->flush(); }
  bool set_foreground(Color color) override;
  bool reset() override;

  Color default_foreground() const { return default_foreground_; }
  Color default_background() const { return default_background_; }

 private:
  // Text already written must appear in the colours it was written in, so standard output
  // is flushed before the attributes change.
  void apply();

  std::unique_ptr<OutputStream> out_;
  std::unique_ptr<Console> console_;
  Color default_foreground_ = 7;
  Color default_background_ = 0;
  Color foreground_ = 7;
  Color background_ = 0;
};

}  // namespace harness
