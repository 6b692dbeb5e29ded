// The reporting side of a run: on the main thread, each event goes to the log file and the
// reporter, and the run tallies are kept.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "reporter.h"
#include "run_types.h"

namespace harness {

// The file of --logfile: one line per finished test. Created (or replaced) when opened.
class LogFile {
 public:
  // Raises IoError when the file cannot be created.
  explicit LogFile(const std::string& path);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Writes the line and flushes it; raises IoError on failure.
  void write_line(std::string_view line);

 private:
  std::FILE* file_;
};

class RunReport {
 public:
  // `log` may be null (no --logfile). Both must outlive the RunReport.
  RunReport(Reporter& reporter, LogFile* log, bool show_output);

  // Raises IoError when the reporter or the log file cannot be written.
  void handle(RunEvent event);

  RunTallies& tallies() { return tallies_; }

 private:
  void finish(FinishedTest& test);
  void count(FinishedTest& test);

  Reporter& reporter_;
  LogFile* log_;
  RunTallies tallies_;
};

}  // namespace harness
