// Colour through the console's text attributes.
#include "terminal/console_terminal.h"

#include <array>

#include "platform/platform.h"

namespace harness {
namespace {

// Colour number (low three bits) -> console colour bits, and back: the same table.
constexpr std::array<std::uint16_t, 8> kColorBits = {0x0, 0x4, 0x2, 0x6, 0x1, 0x5, 0x3, 0x7};
constexpr std::uint16_t kIntensity = 0x8;

// The low three bits choose the table entry, and colours 8 and above also set the intensity bit.
// For example, colour 9 gives entry 1 plus kIntensity.
std::uint16_t attribute_nibble(Color color) {
  const std::uint16_t bits = kColorBits[color & 7];
  return color >= 8 ? static_cast<std::uint16_t>(bits | kIntensity) : bits;
}

Color color_from_nibble(std::uint16_t nibble) {
  const Color color = kColorBits[nibble & 7];
  // The intensity bit turns the colour back into its bright variant, 8 higher.
  return (nibble & kIntensity) != 0 ? color + 8 : color;
}

class PlatformConsole final : public Console {
 public:
  std::optional<std::uint16_t> text_attributes() override {
    return platform::console_text_attributes();
  }
  void set_text_attributes(std::uint16_t attributes) override {
    platform::console_set_text_attributes(attributes);
  }
};

}  // namespace

std::unique_ptr<Console> make_platform_console() {
  return std::make_unique<PlatformConsole>();
}

std::uint16_t foreground_attribute_bits(Color color) {
  return attribute_nibble(color);
}
std::uint16_t background_attribute_bits(Color color) {
  // The background takes the nibble just above the foreground's.
  return static_cast<std::uint16_t>(attribute_nibble(color) << 4);
}
Color foreground_from_attributes(std::uint16_t attributes) {
  return color_from_nibble(attributes & 0xF);
}
Color background_from_attributes(std::uint16_t attributes) {
  return color_from_nibble((attributes >> 4) & 0xF);
}

ConsoleTerminal::ConsoleTerminal(std::unique_ptr<OutputStream> out,
                                 std::unique_ptr<Console> console)
    : out_(std::move(out)), console_(std::move(console)) {
  // When the console gives no attributes, the defaults keep their initial values; in either case
  // both current colours start from the defaults.
  if (const auto attributes = console_->text_attributes()) {
    default_foreground_ = foreground_from_attributes(*attributes);
    default_background_ = background_from_attributes(*attributes);
  }
  foreground_ = default_foreground_;
  background_ = default_background_;
}

bool ConsoleTerminal::set_foreground(Color color) {
  foreground_ = color;
  apply();
  // Always reports success, since the console call returns nothing to check.
  return true;
}

bool ConsoleTerminal::reset() {
  foreground_ = default_foreground_;
  background_ = default_background_;
  apply();
  return true;
}

void ConsoleTerminal::apply() {
  try {
    // Buffered text is flushed first, so that it is shown with the colours it was written under
    // before the attributes change.
    out_->flush();
  } catch (const IoError&) {
    // The colour change matters more than reporting a flush failure here; the next write
    // reports it.
  }
  // The combined attribute holds the foreground in bits 0 to 3 and the background in bits 4 to 7.
  console_->set_text_attributes(static_cast<std::uint16_t>(foreground_attribute_bits(foreground_) |
                                                           background_attribute_bits(background_)));
}

}  // namespace harness
