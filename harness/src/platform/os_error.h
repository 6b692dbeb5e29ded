// What the platform knows about its own error codes (errno on POSIX, the system error code
// on Windows), for OsError.
#pragma once

#include <string>

namespace harness::platform {

// The kind callers tell apart ("NotFound", "PermissionDenied", ...), else "Uncategorized".
std::string error_kind_name(int code);
// The system's own text for the code, e.g. "No such file or directory".
std::string error_message(int code);
// The calling thread's last error code.
int last_error_code();

}  // namespace harness::platform
