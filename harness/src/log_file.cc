#include "log_file.h"

#include <cerrno>

#include "terminal.h"

namespace harness {

LogFile::LogFile(const std::string& path) : file_(std::fopen(path.c_str(), "wbe")) {
  if (file_ == nullptr) throw IoError(last_os_error());
}

LogFile::~LogFile() {
  std::fclose(file_);
}

void LogFile::write_line(std::string_view line) {
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
    throw IoError(errno != 0 ? last_os_error() : OsError::custom("Other", "log file write failed"));
  }
}

}  // namespace harness
