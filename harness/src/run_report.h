// The reporting side of a run: on the main thread, each event goes to the log file and the
// reporter, and the run tallies are kept.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "log_file.h"
#include "reporter.h"
#include "run_types.h"

namespace harness {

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
