// Capturing stand-ins for standard output and the terminal, and small builders for the
// events and tallies the reporters receive.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "events.h"
#include "reporters/reporter_output.h"
#include "run_tally.h"

namespace harness::testing {

// Everything a fake output saw. `text` holds the written bytes with colour markers
// ("<fg N>", "<reset>"); `events` additionally holds "<flush>" markers; `writes` holds each
// write call's bytes.
struct Recording {
  std::string text;
  std::string events;
  std::vector<std::string> writes;
  int flushes = 0;
  // When set, the write call with this index (counting from 0) fails.
  std::optional<std::size_t> failing_write;

  void write(std::string_view bytes) {
    if (failing_write && writes.size() == *failing_write) throw IoError(OsError(28));
    writes.emplace_back(bytes);
    text += bytes;
    events += bytes;
  }
  void marker(const std::string& text_marker) {
    text += text_marker;
    events += text_marker;
  }
  void flush() {
    ++flushes;
    events += "<flush>";
  }
};

class FakeStream final : public OutputStream {
 public:
  explicit FakeStream(std::shared_ptr<Recording> recording) : recording_(std::move(recording)) {}
  void write_all(std::string_view bytes) override { recording_->write(bytes); }
  void flush() override { recording_->flush(); }

 private:
  std::shared_ptr<Recording> recording_;
};

class FakeTerminal final : public Terminal {
 public:
  explicit FakeTerminal(std::shared_ptr<Recording> recording) : recording_(std::move(recording)) {}
  void write_all(std::string_view bytes) override { recording_->write(bytes); }
  void flush() override { recording_->flush(); }
  bool set_foreground(Color color) override {
    recording_->marker("<fg " + std::to_string(color) + ">");
    return true;
  }
  bool reset() override {
    recording_->marker("<reset>");
    return true;
  }

 private:
  std::shared_ptr<Recording> recording_;
};

// A ReporterOutput over a fake terminal, and the recording it writes into.
struct CapturedOutput {
  std::shared_ptr<Recording> recording = std::make_shared<Recording>();
  std::unique_ptr<ReporterOutput> terminal_output() {
    return std::make_unique<ReporterOutput>(
        std::unique_ptr<Terminal>(std::make_unique<FakeTerminal>(recording)));
  }
  std::unique_ptr<ReporterOutput> plain_output() {
    return std::make_unique<ReporterOutput>(
        std::unique_ptr<OutputStream>(std::make_unique<FakeStream>(recording)));
  }
  const std::string& text() const { return recording->text; }
};

inline TestDescriptor test_named(std::string name) {
  TestDescriptor desc;
  desc.name = std::move(name);
  desc.body = TestFunction([] { return TestResult::success(); });
  return desc;
}

inline TestDescriptor bench_named(std::string name) {
  TestDescriptor desc;
  desc.name = std::move(name);
  desc.body = BenchFunction([](Bencher&) {});
  return desc;
}

// A tally with the given counts and no kept results.
inline RunTally tally_with(std::uint64_t total, std::uint64_t passed, std::uint64_t failed,
                           std::uint64_t ignored = 0, std::uint64_t measured = 0,
                           std::uint64_t filtered_out = 0) {
  RunTally tally;
  tally.total = total;
  tally.passed = passed;
  tally.failed = failed;
  tally.ignored = ignored;
  tally.measured = measured;
  tally.filtered_out = filtered_out;
  return tally;
}

inline Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

inline TestFinished finished(const TestDescriptor& desc, TestOutcome outcome,
                             std::optional<Duration> exec_time = std::nullopt, Bytes output = {}) {
  return TestFinished{FinishedTest{0, &desc, std::move(outcome), exec_time, std::move(output)}};
}

// A kept result as the tally keeps it: `output` already holds any note.
inline KeptResult kept(const TestDescriptor& desc, TestOutcome outcome, Bytes output = {},
                       std::optional<Duration> exec_time = std::nullopt) {
  return KeptResult{&desc, std::move(outcome), exec_time, std::move(output)};
}

inline RunFinished run_finished(const RunTally& tally) {
  return RunFinished{tally.elapsed, &tally};
}

inline ListingFinished listing_finished(const ListingTally& tally) {
  return ListingFinished{&tally};
}

}  // namespace harness::testing
