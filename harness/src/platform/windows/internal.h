// What the Windows platform files share: owned kernel handles, text at the system boundary
// (UTF-16 for the system, UTF-8 everywhere else), the environment block a child starts with,
// the running children's jobs for the interruption's clean-up, and whether a pipe leads to a
// terminal.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/result.h"

namespace harness::platform {

// ---- Kernel handles and optional system functions (files.cc) ------------------------------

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

// ---- Text at the system boundary (wide.cc) ------------------------------------------------

// UTF-8 to UTF-16; each invalid sequence becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);
// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view wide);
// UTF-16 to UTF-8, or nothing when the text holds an unpaired surrogate (it is not valid
// Unicode).
std::optional<std::string> to_utf8_exact(std::wstring_view wide);

// ---- The environment block of a child (child.cc) ------------------------------------------

// The entries of a block as GetEnvironmentStringsW gives it: "NAME=value" strings, each ended
// by a NUL, the block by one more.
std::vector<std::wstring> environment_entries(const wchar_t* block);

// The name of an entry. The current directories of drives ("=C:=C:\work") have names that
// begin with '=', so the name ends at the first '=' after its first character.
std::wstring_view environment_entry_name(std::wstring_view entry);

// The block for CreateProcessW (CREATE_UNICODE_ENVIRONMENT): the inherited entries with the
// additions overriding the variables they name, names compared without regard to case as
// Windows compares them (of repeated additions the last one wins), sorted by name without
// regard to case as Windows expects, and ended by the extra NUL.
std::wstring merged_environment_block(
    const std::vector<std::wstring>& inherited,
    const std::vector<std::pair<std::wstring, std::wstring>>& additions);

// ---- Running children, for the interruption's clean-up (child.cc) -------------------------
// The cleanup registry knows a child by its process id alone; each id stands for the job the
// child runs in.
#pragma once

// Ends every process of the child's job; nothing when `pid` is not a running child's.
void kill_child_job(int pid);
// Returns once the child and the other processes of its job have ended (the others within a
// bounded wait).
void await_child_job(int pid);

// ---- Terminals behind pipes (standard_streams.cc) -----------------------------------------
// Whether a handle that is no console still leads to a terminal: the pipes that MSYS2's and
// Cygwin's terminals (mintty) give their programs in place of a console.

// True when `handle` is a pipe whose name's last component starts with "msys-" or "cygwin-"
// and contains "-pty", as in \msys-1888ae32e00d56aa-pty0-from-master.
bool is_msys_pty_pipe(HANDLE handle);

}  // namespace harness::platform
