#include "event_router.h"

#include <algorithm>
#include <string>

#include "reporters/reporter_text.h"

namespace harness {

EventRouter::EventRouter(std::vector<Reporter*> reporters, OutputStream* log, bool show_output)
    : reporters_(std::move(reporters)), log_(log) {
  tally_.show_output = show_output;
  tally_.keep_every_result = std::any_of(reporters_.begin(), reporters_.end(),
                                         [](const Reporter* r) { return r->needs_every_result(); });
}

template <class E>
void EventRouter::pass_on(const E& event) {
  for (Reporter* reporter : reporters_) {
    reporter->on(event);
    reporter->flush();
  }
}

// Events with nothing to derive from them.
template <class E>
void EventRouter::route(E& event) {
  pass_on(event);
}

void EventRouter::route(TestListed& event) {
  listing_tally_.record(*event.desc);
  pass_on(event);
  if (log_ != nullptr) {
    log_->write_all(std::string(type_word(*event.desc)) + " " + event.desc->name + "\n");
  }
}

void EventRouter::route(ListingFinished& event) {
  event.tally = &listing_tally_;
  pass_on(event);
}

void EventRouter::route(RunStarted& event) {
  tally_.total = event.test_count;
  tally_.filtered_out = event.filtered_out;
  // Every result will be kept: one allocation of the right size, rather than a vector that
  // doubles its way up and briefly holds two copies of a long run.
  if (tally_.keep_every_result) tally_.results.reserve(event.test_count);
  pass_on(event);
}

// The reporters see the output as captured; the tally then takes it over, note added, so a
// long run holds each test's output once at most.
void EventRouter::route(TestFinished& event) {
  const FinishedTest& test = event.test;
  if (log_ != nullptr) log_->write_all(log_line(*test.desc, test.outcome, test.exec_time));
  pass_on(event);
  tally_.record(std::move(event.test));
}

void EventRouter::route(RunFinished& event) {
  tally_.elapsed = event.elapsed;
  event.tally = &tally_;
  pass_on(event);
}

void EventRouter::handle(Event event) {
  std::visit([this](auto& e) { route(e); }, event);
}

}  // namespace harness
