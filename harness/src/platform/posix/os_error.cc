// Error numbers on POSIX: errno, its kind and the system's text for it.
#include <errno.h>
#include <string.h>

#include <string>

#include "platform/os_error.h"

namespace harness::platform {
namespace {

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

std::string error_kind_name(int code) {
  for (const auto& entry : kKinds) {
    if (entry.code == code) return entry.name;
  }
  return "Uncategorized";
}

std::string error_message(int code) {
  char buffer[256];
  buffer[0] = '\0';
  // The GNU variant may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string(buffer);
}

int last_error_code() {
  return errno;
}

}  // namespace harness::platform
