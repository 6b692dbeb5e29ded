// Kernel handles and system functions that not every Windows has, for the Windows platform
// files.
#pragma once

#include <windows.h>

#include <string_view>
#include <utility>

#include "harness/result.h"

namespace harness::platform {

// Owns one kernel handle; both null and INVALID_HANDLE_VALUE mean none.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }
  bool is_open() const { return handle_ != nullptr; }
  // Gives up ownership without closing.
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void reset(HANDLE handle = nullptr) {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

// Writes every byte to a file, pipe or console handle, in pieces a single WriteFile takes.
Status<> write_all_to(HANDLE handle, std::string_view bytes);

// A function that not every Windows (or Wine) has, or that no import library offers; null
// where the module or the function is missing.
template <class Function>
Function system_function(const wchar_t* module, const char* name) {
  const HMODULE loaded = ::GetModuleHandleW(module);
  if (loaded == nullptr) return nullptr;
  // Through void (*)(): the one function pointer type every other converts from silently.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(loaded, name)));
}

}  // namespace harness::platform
