// Standard output and standard error on Windows: binary streams, UTF-8 shown as UTF-16 on a
// console, and whether standard output leads to a terminal.
#include <windows.h>
// windows.h first: these depend on its definitions.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "harness/utf8.h"
#include "platform/platform.h"
#include "platform/windows/internal.h"

namespace harness::platform {
namespace {

bool is_usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Reports end lines with "\n" alone, and test code may print through stdio: the C runtime's
// text mode would turn each of those into "\r\n". Only streams that exist: the runtime
// treats a mode change of a missing one as an invalid parameter, which may end the process.
[[maybe_unused]] const bool kBinaryStandardStreams = [] {
  if (is_usable(::GetStdHandle(STD_OUTPUT_HANDLE)) && _fileno(stdout) >= 0) {
    _setmode(_fileno(stdout), _O_BINARY);
  }
  if (is_usable(::GetStdHandle(STD_ERROR_HANDLE)) && _fileno(stderr) >= 0) {
    _setmode(_fileno(stderr), _O_BINARY);
  }
  return true;
}();

// One standard stream's writes. The lock is constant-initialized and needs no destruction,
// so that writes during static destruction still find it.
struct StreamState {
  SRWLOCK lock = SRWLOCK_INIT;
  // The start of a UTF-8 sequence that the last console write ended inside.
  char pending[4] = {};
  std::size_t pending_size = 0;
};

constinit StreamState stdout_state;
constinit StreamState stderr_state;

class Exclusive {
 public:
  explicit Exclusive(SRWLOCK& lock) : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
  ~Exclusive() { ::ReleaseSRWLockExclusive(&lock_); }
  Exclusive(const Exclusive&) = delete;
  Exclusive& operator=(const Exclusive&) = delete;

 private:
  SRWLOCK& lock_;
};

// Length a well-formed sequence starting with `lead` has; 1 for bytes that start none.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// How many bytes at the end of `text` begin a well-formed sequence that the next write may
// complete: 0 to 3.
std::size_t incomplete_tail(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::string_view tail = text.substr(text.size() - back);
    if (sequence_length(byte) <= back) return 0;
    // Everything from the lead byte on must be a valid start, not already ill-formed.
    return next_utf8_sequence(tail).length == back ? back : 0;
  }
  return 0;
}

// A console shows UTF-16 text whatever its code page; bytes written to it are taken in the
// code page, which mangles UTF-8.
Status<> write_console(HANDLE handle, StreamState& state, std::string_view bytes) {
  std::string text(state.pending, state.pending_size);
  text.append(bytes);
  const std::size_t held = incomplete_tail(text);
  state.pending_size = held;
  std::copy(text.end() - static_cast<std::ptrdiff_t>(held), text.end(), state.pending);
  text.resize(text.size() - held);

  const std::wstring wide = to_wide(text);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    // Some consoles refuse large writes; a chunk never ends between two surrogates.
    std::size_t chunk = std::min<std::size_t>(rest.size(), 8192);
    if (chunk < rest.size() && IS_HIGH_SURROGATE(rest[chunk - 1])) --chunk;
    DWORD written = 0;
    if (!::WriteConsoleW(handle, rest.data(), static_cast<DWORD>(chunk), &written, nullptr)) {
      return last_os_error();
    }
    if (written == 0) return OsError(ERROR_WRITE_FAULT);
    rest.remove_prefix(written);
  }
  return Done{};
}

Status<> write_standard(DWORD which, StreamState& state, std::string_view bytes) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE) return last_os_error();
  // A process started without this stream (a GUI parent gave none).
  if (handle == nullptr) return OsError(ERROR_INVALID_HANDLE);
  Exclusive hold(state.lock);
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) return write_console(handle, state, bytes);
  if (state.pending_size > 0) {
    // The stream stopped being a console: the held bytes go out as they are.
    const std::string_view pending(state.pending, state.pending_size);
    state.pending_size = 0;
    if (auto written = write_all_to(handle, pending); !written.ok()) return written;
  }
  return write_all_to(handle, bytes);
}

}  // namespace

Status<> write_stdout(std::string_view bytes) {
  return write_standard(STD_OUTPUT_HANDLE, stdout_state, bytes);
}

Status<> write_stderr(std::string_view bytes) {
  return write_standard(STD_ERROR_HANDLE, stderr_state, bytes);
}

bool is_msys_pty_pipe(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_PIPE) return false;
  // Room for the longest name the terminals make; a longer one is no terminal's.
  constexpr std::size_t kNameUnits = 260;
  struct {
    FILE_NAME_INFO info;
    WCHAR rest[kNameUnits];
  } buffer{};
  if (!::GetFileInformationByHandleEx(handle, FileNameInfo, &buffer, sizeof buffer)) return false;
  const std::size_t units =
      std::min<std::size_t>(buffer.info.FileNameLength / sizeof(WCHAR), kNameUnits);
  std::wstring_view name(buffer.info.FileName, units);
  if (const std::size_t slash = name.rfind(L'\\'); slash != std::wstring_view::npos) {
    name.remove_prefix(slash + 1);
  }
  return (name.starts_with(L"msys-") || name.starts_with(L"cygwin-")) &&
         name.find(L"-pty") != std::wstring_view::npos;
}

bool stdout_is_terminal() {
  const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (!is_usable(handle)) return false;
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) return true;
  // MSYS2 and Cygwin terminals hand out pipes, not consoles.
  return is_msys_pty_pipe(handle);
}

}  // namespace harness::platform
