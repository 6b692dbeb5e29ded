/*
 * Writes reporter events as JSON objects, one per line, so that a reader can follow a listing or
 * run while it happens. Each handler builds its object with EventLine, which lays out members in
 * call order with fixed spacing, and string values pass through json_escape. write_line then hands
 * the finished line to the output in a single write_all call. Listing and run boundaries produce
 * "suite" objects and each test produces "test" objects, while benchmarks produce "bench" objects
 * that have no "event" member. `show_output_` decides whether a passing test's captured output is
 * included.
 */
#include "reporters/json_reporter.h"

#include <cassert>

#include "reporters/reporter_text.h"

namespace harness {
namespace {

// Builds one event line with its fixed spacing: { "key": value, "key": value }
class EventLine {
 public:
  // Only string values are quoted and escaped; numbers and booleans are inserted as bare JSON
  // tokens.
  EventLine& string(std::string_view key, std::string_view value) {
    return member(key, std::string(1, '"').append(json_escape(value)).append(1, '"'));
  }
  EventLine& unsigned_integer(std::string_view key, std::uint64_t value) {
    return member(key, std::to_string(value));
  }
  EventLine& boolean(std::string_view key, bool value) {
    return member(key, value ? "true" : "false");
  }
  EventLine& decimal(std::string_view key, double value) {
    return member(key, shortest_decimal(value));
  }
  // Closes the object. Every handler adds at least one member first, so the line always starts
  // with "{ ".
  std::string finish() const { return text_ + " }\n"; }

 private:
  EventLine& member(std::string_view key, const std::string& value) {
    // The first member opens the object and later ones are comma-separated: string("type",
    // "suite").string("event", "ok") then finish gives `{ "type": "suite", "event": "ok" }` and a
    // newline.
    text_ += text_.empty() ? "{ " : ", ";
    text_ += "\"";
    // Keys are inserted unescaped; every caller passes a literal key.
    text_ += key;
    text_ += "\": ";
    text_ += value;
    return *this;
  }

  std::string text_;
};

// Failed, FailedWithMessage and TimeLimitExceeded all report "failed"; Benchmarked never reaches
// here because on(TestFinished) returns before calling this.
std::string_view result_event(TestOutcome::Verdict verdict) {
  switch (verdict) {
    case TestOutcome::Verdict::Passed:
      return "ok";
    case TestOutcome::Verdict::Ignored:
      return "ignored";
    default:
      return "failed";
  }
}

}  // namespace

std::string json_escape(std::string_view bytes) {
  // Reserves for the common case where nothing needs escaping and the output is exactly as long as
  // the input.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    // The unsigned view makes bytes from 0x80 upward compare as large, so UTF-8 continuation and
    // lead bytes fall through and are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\b':
        text += "\\b";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\f':
        text += "\\f";
        break;
      case '\r':
        text += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          text += "\\u00";
          text += kHex[byte >> 4];
          text += kHex[byte & 0xF];
        } else {
          text += c;
        }
    }
  }
  return text;
}

JsonReporter::JsonReporter(std::unique_ptr<ReporterOutput> out, bool show_output)
    : out_(std::move(out)), show_output_(show_output) {}

// A whole line in one call keeps events of a run whole for a reader following the stream.
void JsonReporter::write_line(const std::string& line) {
  // Every line must end in a newline; finish always supplies one.
  assert(!line.empty() && line.back() == '\n');
  out_->write_all(line);
}

void JsonReporter::on(const ListingStarted&) {
  write_line(EventLine().string("type", "suite").string("event", "discovery").finish());
}

void JsonReporter::on(const TestListed& event) {
  const TestDescriptor& desc = *event.desc;
  // ignore_message is always present, as an empty string when the test has no reason.
  write_line(EventLine()
                 .string("type", type_word(desc))
                 .string("event", "discovered")
                 .string("name", desc.name)
                 .boolean("ignore", desc.ignore)
                 .string("ignore_message", desc.ignore_message.value_or(""))
                 .string("source_path", desc.source_path)
                 .unsigned_integer("start_line", desc.start_line)
                 .unsigned_integer("start_col", desc.start_col)
                 .unsigned_integer("end_line", desc.end_line)
                 .unsigned_integer("end_col", desc.end_col)
                 .finish());
}

void JsonReporter::on(const ListingFinished& event) {
  const ListingTally& tally = *event.tally;
  write_line(EventLine()
                 .string("type", "suite")
                 .string("event", "completed")
                 .unsigned_integer("tests", tally.tests)
                 .unsigned_integer("benchmarks", tally.benchmarks)
                 .unsigned_integer("total", tally.tests + tally.benchmarks)
                 .unsigned_integer("ignored", tally.ignored)
                 .finish());
}

void JsonReporter::on(const RunStarted& event) {
  EventLine line;
  line.string("type", "suite")
      .string("event", "started")
      .unsigned_integer("test_count", event.test_count);
  // The seed member appears only when the run was shuffled.
  if (event.shuffle_seed) line.unsigned_integer("shuffle_seed", *event.shuffle_seed);
  write_line(line.finish());
}

void JsonReporter::on(const TestStarted& event) {
  write_line(EventLine()
                 .string("type", "test")
                 .string("event", "started")
                 .string("name", event.desc->name)
                 .finish());
}

void JsonReporter::on(const TestRunningLong& event) {
  // A test still running after the long-running notice is reported with the event name "timeout".
  write_line(EventLine()
                 .string("type", "test")
                 .string("event", "timeout")
                 .string("name", event.desc->name)
                 .finish());
}

void JsonReporter::on(const TestFinished& event) {
  const TestDescriptor& desc = *event.test.desc;
  const TestOutcome& outcome = event.test.outcome;
  const Bytes& output = event.test.output;
  EventLine line;
  // Benchmark lines carry their statistics instead of an "event" member, and the throughput member
  // is left out when it is zero.
  if (outcome.verdict == TestOutcome::Verdict::Benchmarked) {
    line.string("type", "bench")
        .string("name", desc.name)
        .decimal("median", outcome.samples.median_ns)
        .decimal("deviation", outcome.samples.deviation_ns);
    if (outcome.samples.mb_per_second != 0) {
      line.unsigned_integer("mib_per_second", outcome.samples.mb_per_second);
    }
    write_line(line.finish());
    return;
  }

  line.string("type", "test")
      .string("name", desc.name)
      .string("event", result_event(outcome.verdict));
  // Execution time is written in seconds, and only when it was measured.
  if (event.test.exec_time) line.decimal("exec_time", to_seconds(*event.test.exec_time));
  // Non-empty output always appears for a test that did not pass; for a passing test it appears
  // only when `show_output_` is set.
  const bool show_output =
      !output.empty() && (show_output_ || outcome.verdict != TestOutcome::Verdict::Passed);
  if (show_output) line.string("stdout", lossy_utf8(output));
  // At most one explanation is added: the failure message, the ignore reason, or a fixed reason
  // for the time limit.
  if (outcome.verdict == TestOutcome::Verdict::FailedWithMessage) {
    line.string("message", outcome.message);
  } else if (outcome.verdict == TestOutcome::Verdict::Ignored && desc.ignore_message) {
    line.string("message", *desc.ignore_message);
  } else if (outcome.verdict == TestOutcome::Verdict::TimeLimitExceeded) {
    line.string("reason", "time limit exceeded");
  }
  write_line(line.finish());
}

void JsonReporter::on(const RunFinished& event) {
  const RunTally& tally = *event.tally;
  EventLine line;
  line.string("type", "suite")
      .string("event", tally.failed == 0 ? "ok" : "failed")
      .unsigned_integer("passed", tally.passed)
      .unsigned_integer("failed", tally.failed)
      .unsigned_integer("ignored", tally.ignored)
      .unsigned_integer("measured", tally.measured)
      .unsigned_integer("filtered_out", tally.filtered_out);
  if (tally.elapsed) line.decimal("exec_time", to_seconds(*tally.elapsed));
  write_line(line.finish());
}

}  // namespace harness
