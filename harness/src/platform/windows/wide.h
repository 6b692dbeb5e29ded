// Text at the Windows system boundary: UTF-16 for the system, UTF-8 everywhere else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harness::platform {

// UTF-8 to UTF-16; each invalid sequence becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);
// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view wide);
// UTF-16 to UTF-8, or nothing when the text holds an unpaired surrogate (it is not valid
// Unicode).
std::optional<std::string> to_utf8_exact(std::wstring_view wide);

}  // namespace harness::platform
