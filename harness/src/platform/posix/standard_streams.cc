// Standard output and standard error on POSIX, written below any stream buffer, and whether
// standard output is a terminal.
#include <unistd.h>

#include <string_view>

#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace harness::platform {

Status<> write_stdout(std::string_view bytes) {
  return write_all(STDOUT_FILENO, bytes);
}
Status<> write_stderr(std::string_view bytes) {
  return write_all(STDERR_FILENO, bytes);
}
bool stdout_is_terminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace harness::platform
