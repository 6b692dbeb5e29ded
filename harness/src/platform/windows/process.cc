// The Windows platform layer: environment, process identity, clocks, standard streams,
// threads and the console.
#include <windows.h>
// windows.h first: these depend on its definitions.
#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "harness/platform.h"
#include "harness/result.h"
#include "harness/utf8.h"
#include "platform/thread.h"
#include "platform/windows/console_detection.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"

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

// The value as the system holds it, or nothing when unset.
std::optional<std::wstring> wide_env_var(const std::string& name) {
  const std::wstring wide_name = to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    // An empty value also yields 0, and leaves the last error alone.
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    // Too small: `length` counts the terminator. Another thread may change the value before
    // the next try, hence the loop.
    value.resize(length);
  }
}

}  // namespace

std::optional<std::string> env_var(const std::string& name) {
  const auto value = wide_env_var(name);
  if (!value) return std::nullopt;
  return to_utf8_exact(*value);
}

bool env_var_is_set(const std::string& name) {
  return wide_env_var(name).has_value();
}

std::optional<std::string> home_dir() {
  // HOME is no Windows variable; programs that set it (MSYS2) do not decide the profile.
  if (auto profile = env_var("USERPROFILE"); profile && !profile->empty()) return profile;
  const auto drive = env_var("HOMEDRIVE");
  const auto path = env_var("HOMEPATH");
  if (drive && path && !drive->empty() && !path->empty()) return *drive + *path;
  return std::nullopt;
}

std::uint32_t current_pid() {
  return static_cast<std::uint32_t>(::GetCurrentProcessId());
}

namespace {

// 100-nanosecond intervals between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTime = 116'444'736'000'000'000;
constexpr std::int64_t kFileTimeTicksPerSecond = 10'000'000;

std::int64_t file_time_now() {
  FILETIME now;
  ::GetSystemTimePreciseAsFileTime(&now);
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                   now.dwLowDateTime);
}

}  // namespace

std::int64_t unix_time_seconds() {
  const std::int64_t ticks = file_time_now() - kUnixEpochInFileTime;
  // Rounded down, also before 1970, as a POSIX clock's seconds are.
  std::int64_t seconds = ticks / kFileTimeTicksPerSecond;
  if (ticks % kFileTimeTicksPerSecond < 0) --seconds;
  return seconds;
}

std::optional<std::uint64_t> unix_time_nanos() {
  const std::int64_t ticks = file_time_now() - kUnixEpochInFileTime;
  if (ticks < 0) return std::nullopt;
  return static_cast<std::uint64_t>(ticks) * 100u;
}

// ---- Standard streams ------------------------------------------------------------------

namespace {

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
  return Unit{};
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

// ---- Threads ------------------------------------------------------------------------------

std::optional<std::size_t> available_parallelism() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    // The masks cover one processor group; an unrestricted process on a machine with
    // several groups may use them all.
    if (process_mask != system_mask || ::GetActiveProcessorGroupCount() <= 1) {
      return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process_mask)));
    }
  }
  const DWORD all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (all > 0) return static_cast<std::size_t>(all);
  return std::nullopt;
}

void set_current_thread_name(std::string_view name) {
  // Windows 10 1607 and later; debuggers of older systems see no names.
  using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const SetThreadDescriptionFunction set_description = [] {
    auto found =
        system_function<SetThreadDescriptionFunction>(L"kernel32.dll", "SetThreadDescription");
    if (found == nullptr) {
      found =
          system_function<SetThreadDescriptionFunction>(L"kernelbase.dll", "SetThreadDescription");
    }
    return found;
  }();
  if (set_description == nullptr) return;
  const std::wstring wide = to_wide(name);
  set_description(::GetCurrentThread(), wide.c_str());
}

namespace {

unsigned __stdcall run_thread_entry(void* entry) {
  const ThreadEntry& what = *static_cast<const ThreadEntry*>(entry);
  what.run(what.argument);
  return 0;
}

bool is_thread_limit(DWORD code) {
  return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ||
         code == ERROR_MAX_THRDS_REACHED || code == ERROR_COMMITMENT_LIMIT;
}

}  // namespace

Result<Thread, ThreadStartError> Thread::start(const ThreadEntry& entry) {
  // Through the C runtime, which sets up what C and C++ code in the thread needs.
  const std::uintptr_t handle =
      ::_beginthreadex(nullptr, 0, run_thread_entry, const_cast<ThreadEntry*>(&entry), 0, nullptr);
  if (handle == 0) {
    // The runtime may fail before the system is asked: then only its own memory ran out.
    DWORD code = ::GetLastError();
    if (code == ERROR_SUCCESS) code = ERROR_NOT_ENOUGH_MEMORY;
    return ThreadStartError{is_thread_limit(code), OsError(static_cast<int>(code))};
  }
  return Thread(handle);
}

Thread::Thread(Thread&& other) noexcept
    : native_(other.native_), joinable_(std::exchange(other.joinable_, false)) {}

Thread::~Thread() {
  if (joinable_) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
}

void Thread::join() {
  const auto handle = reinterpret_cast<HANDLE>(native_);
  ::WaitForSingleObject(handle, INFINITE);
  ::CloseHandle(handle);
  joinable_ = false;
}

// ---- Console ------------------------------------------------------------------------------

bool console_is_terminal() {
  return stdout_is_terminal();
}

std::optional<std::uint16_t> console_text_attributes() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(info.wAttributes);
}

bool console_set_text_attributes(std::uint16_t attributes) {
  return ::SetConsoleTextAttribute(::GetStdHandle(STD_OUTPUT_HANDLE), attributes) != 0;
}

char path_list_separator() {
  return ';';
}

}  // namespace harness::platform
