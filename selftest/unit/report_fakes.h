// Capturing stand-ins for standard output and the terminal, and small builders for the
// values the reporters receive.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reporter.h"
#include "run_types.h"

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

// A ReportOutput over a fake terminal, and the recording it writes into.
struct CapturedOutput {
  std::shared_ptr<Recording> recording = std::make_shared<Recording>();
  std::unique_ptr<ReportOutput> terminal_output() {
    return std::make_unique<ReportOutput>(
        std::unique_ptr<Terminal>(std::make_unique<FakeTerminal>(recording)));
  }
  std::unique_ptr<ReportOutput> plain_output() {
    return std::make_unique<ReportOutput>(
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

// Tallies with the given counts and empty lists.
inline RunTallies tallies_with(std::uint64_t total, std::uint64_t passed, std::uint64_t failed,
                               std::uint64_t ignored = 0, std::uint64_t measured = 0,
                               std::uint64_t filtered_out = 0) {
  RunTallies tallies;
  tallies.total = total;
  tallies.passed = passed;
  tallies.failed = failed;
  tallies.ignored = ignored;
  tallies.measured = measured;
  tallies.filtered_out = filtered_out;
  return tallies;
}

inline Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace harness::testing
