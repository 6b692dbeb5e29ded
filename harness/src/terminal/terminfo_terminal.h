// A terminal driven by the escape sequences of a terminfo entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "terminal/parameterized.h"
#include "terminal/terminal.h"
#include "terminal/terminfo.h"

namespace harness {

class TerminfoTerminal final : public Terminal {
 public:
  TerminfoTerminal(TermInfo info, std::unique_ptr<OutputStream> out);

  void write_all(std::string_view bytes) override { out_->write_all(bytes); }
  void flush() override { out_->flush(); }
  // Bright colours the entry cannot show fall back to their normal variant.
  bool set_foreground(Color color) override;
  // Uses the first of sgr0, sgr and op that the entry has.
  bool reset() override;

  // "colors", counted only when the entry can set both foreground and background.
  std::uint32_t color_count() const { return color_count_; }

 private:
  // Raises IoError of kind InvalidData when the capability does not expand.
  void write_expanded(const std::string& capability, std::span<const std::int32_t> params);

  TermInfo info_;
  std::unique_ptr<OutputStream> out_;
  std::uint32_t color_count_ = 0;
  StaticVariables variables_;
};

}  // namespace harness
