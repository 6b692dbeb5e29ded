/*
 * Converts between UTF-8 and UTF-16 with the system's code-page calls, each made twice: once with
 * no buffer to measure the result, then once to fill a string of exactly that size. to_wide and
 * to_utf8 return an empty string when the system refuses. to_utf8_exact passes
 * WC_ERR_INVALID_CHARS, so an unpaired surrogate comes back as nothing instead of U+FFFD.
 */
#include "platform/windows/internal.h"

#include <windows.h>

namespace harness::platform {
namespace {

std::optional<std::string> narrowed(std::wstring_view wide, DWORD flags) {
  // Empty input returns early, so a size of 0 from the measuring call below can only mean a
  // refusal.
  if (wide.empty()) return std::string();
  const int size = ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  // With WC_ERR_INVALID_CHARS a refusal here is how an unpaired surrogate shows; the caller
  // decides whether that becomes an empty string or nothing.
  if (size <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), text.data(),
                        size, nullptr, nullptr);
  return text;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  // A refused conversion is returned as an empty string, which callers cannot tell apart from
  // empty input.
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string to_utf8(std::wstring_view wide) {
  // Without WC_ERR_INVALID_CHARS an unpaired surrogate converts to U+FFFD.
  return narrowed(wide, 0).value_or(std::string());
}

std::optional<std::string> to_utf8_exact(std::wstring_view wide) {
  return narrowed(wide, WC_ERR_INVALID_CHARS);
}

}  // namespace harness::platform
