// The reporting side of a listing or a run, on the main thread: every event goes to the
// tallies, the log file and each reporter, in one place, so that what is derived from the
// events (the counts, the note of a failure, the results kept in completion order) is
// worked out once and every reporter reads the same.
#pragma once

#include <vector>

#include "events.h"
#include "reporters/reporter.h"
#include "run_tally.h"
#include "terminal/terminal.h"

namespace harness {

class EventRouter {
 public:
  // The reporters see each event in the order given. `log` (the file of --logfile) may be
  // null. The reporters and the log must outlive the router.
  EventRouter(std::vector<Reporter*> reporters, OutputStream* log, bool show_output);

  // Raises IoError when a reporter or the log file cannot be written; the event then may
  // have reached some of them.
  void handle(Event event);

  const RunTally& tally() const { return tally_; }

 private:
  template <class E>
  void route(E& event);
  void route(TestListed& event);
  void route(ListingFinished& event);
  void route(RunStarted& event);
  void route(TestFinished& event);
  void route(RunFinished& event);

  template <class E>
  void pass_on(const E& event);

  std::vector<Reporter*> reporters_;
  OutputStream* log_;
  ListingTally listing_tally_;
  RunTally tally_;
};

}  // namespace harness
