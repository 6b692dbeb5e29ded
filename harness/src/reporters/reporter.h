// The Reporter: everything the harness prints while listing or running goes through one.
//
// The event router hands a reporter every event, in the order in which the operations
// below are declared, on the main thread only. A reporter overrides the events it shows and
// ignores the rest; its `using Reporter::on;` keeps the ignored ones callable on its own type
// too. A write that fails raises IoError, which ends the listing or the run.
//
// Pretty, terse and JSON reporters stream: each event is written as it arrives. The JUnit
// reporter accumulates: its document opens with the totals, so the body is written from the
// run's tally when the run has finished.
#pragma once

#include "events.h"
#include "run_tally.h"

namespace harness {

class Reporter {
 public:
  virtual ~Reporter() = default;

  // 1. A listing begins, before the first test is named.
  virtual void on(const ListingStarted&) {}
  // 2. For each selected test of a listing, in registry order.
  virtual void on(const TestListed&) {}
  // 3. After the last listed test, with the listing's counts.
  virtual void on(const ListingFinished&) {}
  // 4. Once, before the first test of a run starts.
  virtual void on(const RunStarted&) {}
  // 5. When a test starts, in start order.
  virtual void on(const TestStarted&) {}
  // 6. At most once per test, when it is still running 60 seconds after it started (runs on
  //    several threads only).
  virtual void on(const TestRunningLong&) {}
  // 7. When a test's result arrives, in completion order.
  virtual void on(const TestFinished&) {}
  // 8. Once, after the last result (or the fail-fast stop), with the run's tally.
  virtual void on(const RunFinished&) {}

  // After every event: writes what the event showed, so that it goes out in one piece where it
  // can, before anything else happens (a serial test's name before the test runs).
  virtual void flush() {}

  // True for a report that shows every finished test at the end: the tally then keeps them
  // all, in completion order. Otherwise it keeps only what the text reports show.
  virtual bool needs_every_result() const { return false; }
};

}  // namespace harness
