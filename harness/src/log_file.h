// The file of --logfile: one line per listed or finished test.
#pragma once

#include <string>
#include <string_view>

#include "harness/platform.h"

namespace harness {

class LogFile {
 public:
  // Creates (or replaces) the file; raises IoError when it cannot be created.
  explicit LogFile(const std::string& path);
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Writes the line and flushes it at once, so a failure is reported where it happens;
  // raises IoError on failure.
  void write_line(std::string_view line);

 private:
  platform::File file_;
};

}  // namespace harness
