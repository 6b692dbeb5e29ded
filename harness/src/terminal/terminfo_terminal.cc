// Colour through terminfo: setaf for the foreground, the first reset-like capability to
// return to the defaults.
#include "terminal/terminfo_terminal.h"

#include <array>

namespace harness {

TerminfoTerminal::TerminfoTerminal(TermInfo info, std::unique_ptr<OutputStream> out)
    : info_(std::move(info)), out_(std::move(out)) {
  // An entry that can only set one side is not trusted to colour at all.
  if (info_.string("setaf") != nullptr && info_.string("setab") != nullptr) {
    color_count_ = info_.number("colors").value_or(0);
  }
}

bool TerminfoTerminal::set_foreground(Color color) {
  if (color >= color_count_ && color >= 8 && color <= 15) color -= 8;
  if (color >= color_count_) return false;
  const std::string* setaf = info_.string("setaf");
  if (setaf == nullptr) return false;
  const std::array<std::int32_t, 1> params{static_cast<std::int32_t>(color)};
  write_expanded(*setaf, params);
  return true;
}

bool TerminfoTerminal::reset() {
  for (const char* name : {"sgr0", "sgr", "op"}) {
    if (const std::string* capability = info_.string(name)) {
      write_expanded(*capability, {});
      return true;
    }
  }
  return false;
}

void TerminfoTerminal::write_expanded(const std::string& capability,
                                      std::span<const std::int32_t> params) {
  auto expanded = expand_parameterized(capability, params, variables_);
  if (!expanded.ok()) throw IoError(OsError::custom("InvalidData", expanded.error().message));
  out_->write_all(expanded.value());
}

}  // namespace harness
