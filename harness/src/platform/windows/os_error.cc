// System error codes on Windows: GetLastError's value, its kind and the system's text for it.
#include <windows.h>

#include <string>

#include "platform/os_error.h"
#include "platform/windows/internal.h"

namespace harness::platform {
namespace {

// Newer codes than some SDKs define.
constexpr DWORD kErrorDirectoryNotSupported = 336;
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

struct KindEntry {
  DWORD code;
  const char* name;
};

// The kinds that callers tell apart, named as on POSIX; everything else is "Uncategorized".
constexpr KindEntry kKinds[] = {
    {ERROR_FILE_NOT_FOUND, "NotFound"},
    {ERROR_PATH_NOT_FOUND, "NotFound"},
    {ERROR_INVALID_DRIVE, "NotFound"},
    {ERROR_BAD_NETPATH, "NotFound"},
    {ERROR_BAD_NET_NAME, "NotFound"},
    {ERROR_ACCESS_DENIED, "PermissionDenied"},
    {ERROR_NETWORK_ACCESS_DENIED, "PermissionDenied"},
    {ERROR_PRIVILEGE_NOT_HELD, "PermissionDenied"},
    // Another handle holds the file without sharing it: the file is in use, which is no
    // question of permission and may pass, as EBUSY does.
    {ERROR_SHARING_VIOLATION, "ResourceBusy"},
    {ERROR_LOCK_VIOLATION, "ResourceBusy"},
    {ERROR_BUSY, "ResourceBusy"},
    {ERROR_PIPE_BUSY, "ResourceBusy"},
    {ERROR_ALREADY_EXISTS, "AlreadyExists"},
    {ERROR_FILE_EXISTS, "AlreadyExists"},
    {ERROR_NO_DATA, "BrokenPipe"},
    {ERROR_BROKEN_PIPE, "BrokenPipe"},
    {ERROR_PIPE_NOT_CONNECTED, "BrokenPipe"},
    {ERROR_DIRECTORY, "NotADirectory"},
    {kErrorDirectoryNotSupported, "IsADirectory"},
    {ERROR_DIR_NOT_EMPTY, "DirectoryNotEmpty"},
    {ERROR_OPERATION_ABORTED, "Interrupted"},
    {ERROR_INVALID_PARAMETER, "InvalidInput"},
    {WAIT_TIMEOUT, "TimedOut"},
    {ERROR_TIMEOUT, "TimedOut"},
    {ERROR_SEM_TIMEOUT, "TimedOut"},
    {ERROR_NOT_ENOUGH_MEMORY, "OutOfMemory"},
    {ERROR_OUTOFMEMORY, "OutOfMemory"},
    {ERROR_DISK_FULL, "StorageFull"},
    {ERROR_HANDLE_DISK_FULL, "StorageFull"},
    {kErrorDiskQuotaExceeded, "QuotaExceeded"},
    {ERROR_FILE_TOO_LARGE, "FileTooLarge"},
    {ERROR_FILENAME_EXCED_RANGE, "InvalidFilename"},
    {ERROR_INVALID_NAME, "InvalidFilename"},
    {ERROR_BAD_PATHNAME, "InvalidFilename"},
    {ERROR_NOT_SUPPORTED, "Unsupported"},
    {ERROR_CALL_NOT_IMPLEMENTED, "Unsupported"},
    {ERROR_WRITE_PROTECT, "ReadOnlyFilesystem"},
    {ERROR_NOT_SAME_DEVICE, "CrossesDevices"},
    {ERROR_TOO_MANY_LINKS, "TooManyLinks"},
    {ERROR_CANT_RESOLVE_FILENAME, "FilesystemLoop"},
    {ERROR_SEEK_ON_DEVICE, "NotSeekable"},
    {ERROR_POSSIBLE_DEADLOCK, "Deadlock"},
    {ERROR_HOST_UNREACHABLE, "HostUnreachable"},
    {ERROR_NETWORK_UNREACHABLE, "NetworkUnreachable"},
    {ERROR_CONNECTION_REFUSED, "ConnectionRefused"},
    {ERROR_CONNECTION_ABORTED, "ConnectionAborted"},
};

}  // namespace

std::string error_kind_name(int code) {
  for (const auto& entry : kKinds) {
    if (entry.code == static_cast<DWORD>(code)) return entry.name;
  }
  return "Uncategorized";
}

std::string error_message(int code) {
  wchar_t buffer[2048];
  // Language 0: the thread's language, falling back as the system does.
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, buffer,
                                        static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring_view text(buffer, length);
  // System messages end with CR LF, some with a space before it.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'\t')) {
    text.remove_suffix(1);
  }
  if (text.empty()) return "Unknown error " + std::to_string(static_cast<DWORD>(code));
  return to_utf8(text);
}

int last_error_code() {
  return static_cast<int>(::GetLastError());
}

}  // namespace harness::platform
