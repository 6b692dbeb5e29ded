// The standard capability names of compiled terminfo entries, in the order in which their
// values are stored (the capability lists of X/Open Curses, as ncurses compiles them).
#pragma once

#include <array>
#include <string_view>

namespace harness {

struct CapabilityName {
  std::string_view short_name;  // the key of a parsed entry, e.g. "setaf"
  std::string_view long_name;   // e.g. "set_a_foreground"
};

inline constexpr std::size_t kBooleanCapabilityCount = 44;
inline constexpr std::size_t kNumberCapabilityCount = 39;
inline constexpr std::size_t kStringCapabilityCount = 414;

extern const std::array<CapabilityName, kBooleanCapabilityCount> kBooleanCapabilities;
extern const std::array<CapabilityName, kNumberCapabilityCount> kNumberCapabilities;
extern const std::array<CapabilityName, kStringCapabilityCount> kStringCapabilities;

}  // namespace harness
