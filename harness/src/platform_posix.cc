// The POSIX platform layer: OS errors, environment, process identity, clocks, standard
// streams, threads and the console stand-in.
#include <errno.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "file_descriptor.h"
#include "harness/debug_text.h"
#include "harness/platform.h"
#include "harness/result.h"

namespace harness {

namespace {

// Pairs one errno value with the kind name callers compare; kind_name scans kKinds in order and
// takes the first match.
struct KindEntry {
  int code;
  const char* name;
};

// The kinds that callers tell apart; everything else is "Uncategorized".
constexpr KindEntry kKinds[] = {
    {ENOENT, "NotFound"},
    {EACCES, "PermissionDenied"},
    {EPERM, "PermissionDenied"},
    {EEXIST, "AlreadyExists"},
    {EAGAIN, "WouldBlock"},
    {EINVAL, "InvalidInput"},
    {ENOTDIR, "NotADirectory"},
    {EISDIR, "IsADirectory"},
    {ENOTEMPTY, "DirectoryNotEmpty"},
    {EROFS, "ReadOnlyFilesystem"},
    {ETIMEDOUT, "TimedOut"},
    {EINTR, "Interrupted"},
    {EPIPE, "BrokenPipe"},
    {ENOMEM, "OutOfMemory"},
    {EBUSY, "ResourceBusy"},
    {ECONNREFUSED, "ConnectionRefused"},
    {ECONNRESET, "ConnectionReset"},
    {ECONNABORTED, "ConnectionAborted"},
    {ENOTCONN, "NotConnected"},
    {EADDRINUSE, "AddrInUse"},
    {EADDRNOTAVAIL, "AddrNotAvailable"},
    {ENETDOWN, "NetworkDown"},
    {ENETUNREACH, "NetworkUnreachable"},
    {EHOSTUNREACH, "HostUnreachable"},
    {ELOOP, "FilesystemLoop"},
    {ENOSPC, "StorageFull"},
    {ESPIPE, "NotSeekable"},
    {EDQUOT, "QuotaExceeded"},
    {EFBIG, "FileTooLarge"},
    {ETXTBSY, "ExecutableFileBusy"},
    {EDEADLK, "Deadlock"},
    {EXDEV, "CrossesDevices"},
    {EMLINK, "TooManyLinks"},
    {ENAMETOOLONG, "InvalidFilename"},
    {E2BIG, "ArgumentListTooLong"},
    {ENOSYS, "Unsupported"},
    {ESTALE, "StaleNetworkFileHandle"},
};

}  // namespace

// A custom error carries its own kind and message, and the methods below return those strings when
// is_custom holds instead of looking at code_.
OsError OsError::custom(std::string kind, std::string message) {
  OsError error;
  error.custom_kind_ = std::move(kind);
  error.custom_message_ = std::move(message);
  return error;
}

std::string OsError::kind_name() const {
  if (is_custom()) return custom_kind_;
  for (const auto& entry : kKinds) {
    if (entry.code == code_) return entry.name;
  }
  return "Uncategorized";
}

std::string OsError::message() const {
  if (is_custom()) return custom_message_;
  char buffer[256];
  buffer[0] = '\0';
  // The GNU variant may return a static string instead of filling the buffer.
  const char* text = strerror_r(code_, buffer, sizeof buffer);
  // A null result falls back to the buffer, which was set to an empty string above so it always
  // holds a terminated string.
  return text != nullptr ? std::string(text) : std::string(buffer);
}

std::string OsError::describe() const {
  if (is_custom()) {
    return "Custom { kind: " + custom_kind_ + ", error: " + quoted(custom_message_) + " }";
  }
  // For example code ENOENT gives "Os { code: <n>, kind: NotFound, message: <quoted system text>
  // }".
  return "Os { code: " + std::to_string(code_) + ", kind: " + kind_name() +
         ", message: " + quoted(message()) + " }";
}

std::string OsError::display() const {
  if (is_custom()) return custom_message_;
  // The system text followed by the number, as in "<text> (os error 2)".
  return message() + " (os error " + std::to_string(code_) + ")";
}

// Reads errno as it is now, so it must be called straight after the failing call, before anything
// else can change errno.
OsError last_os_error() {
  return OsError(errno);
}

}  // namespace harness

namespace harness::platform {

namespace {

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t min = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      extra = 1, min = 0x80, cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2, min = 0x800, cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence needs the bytes i through i + extra; a lone "\xC3" has i 0, extra 1 and size 1,
    // so 1 >= 1 rejects it as cut short.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Rejects overlong forms, values above U+10FFFF and surrogates: "\xC0\x80" decodes to 0, below
    // min 0x80, and "\xED\xA0\x80" decodes to 0xD800.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

// An unset variable and one whose value is not valid UTF-8 both give nothing; env_var_is_set tells
// the two apart.
std::optional<std::string> env_var(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

bool env_var_is_set(const std::string& name) {
  return std::getenv(name.c_str()) != nullptr;
}

std::optional<std::string> home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home);
  std::vector<char> buffer(16 * 1024);
  passwd entry;
  passwd* found = nullptr;
  // getpwuid_r answers ERANGE while the buffer is too small, so it doubles from 16 KiB until the
  // entry fits; any other failure leaves found null.
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

std::uint32_t current_pid() {
  return static_cast<std::uint32_t>(::getpid());
}

std::int64_t unix_time_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec);
}

std::optional<std::uint64_t> unix_time_nanos() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Times before 1970 give nothing; otherwise tv_sec 1 with tv_nsec 5 gives 1'000'000'005.
  if (now.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

Status<> write_stdout(std::string_view bytes) {
  return write_all(STDOUT_FILENO, bytes);
}
Status<> write_stderr(std::string_view bytes) {
  return write_all(STDERR_FILENO, bytes);
}
bool stdout_is_terminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

std::optional<std::size_t> available_parallelism() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity set of the calling thread is counted first; the online processor count is used
  // only when that fails or counts none.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 0) return static_cast<std::size_t>(online);
  return std::nullopt;
}

void set_current_thread_name(std::string_view name) {
  // Linux limits thread names to 15 bytes plus the terminator.
  std::string truncated(name.substr(0, 15));
  pthread_setname_np(pthread_self(), truncated.c_str());
}

bool console_is_terminal() {
  return stdout_is_terminal();
}

// A terminal cannot be asked which colours it shows.
std::optional<std::uint16_t> console_text_attributes() {
  return std::nullopt;
}

namespace {

// Console colour bits are blue 1, green 2, red 4; ANSI numbers them red 1, green 2, blue 4.
int ansi_colour(unsigned console_bits) {
  // Swaps the red and blue bits and keeps green: console 0x4 (red) gives 1, 0x1 (blue) gives 4,
  // 0x6 (red and green) gives 3.
  return ((console_bits & 0x4) ? 1 : 0) | (console_bits & 0x2) | ((console_bits & 0x1) ? 4 : 0);
}

}  // namespace

bool console_set_text_attributes(std::uint16_t attributes) {
  // Nothing is written when standard output is not a terminal, so redirected output never receives
  // escape sequences.
  if (!stdout_is_terminal()) return false;
  const unsigned foreground = attributes & 0xf;
  const unsigned background = (attributes >> 4) & 0xf;
  // The low nibble is the foreground and the next the background; bit 0x8 picks the bright range.
  // Attributes 0x1E give foreground 0xE, so 90 + 3 = 93, and background 1, so 40 + 4 = 44.
  const int foreground_code = ((foreground & 0x8) ? 90 : 30) + ansi_colour(foreground);
  const int background_code = ((background & 0x8) ? 100 : 40) + ansi_colour(background);
  const std::string sequence =
      "\x1b[0;" + std::to_string(foreground_code) + ";" + std::to_string(background_code) + "m";
  return write_stdout(sequence).ok();
}

}  // namespace harness::platform
