#include "reporters/junit_reporter.h"

#include <cassert>

#include "reporters/reporter_text.h"

namespace harness {
namespace {

// XML 1.0 has no way to carry C0 controls other than tab, line feed and carriage return, or
// U+FFFE and U+FFFF, not even in CDATA or as references; a document holding them is not
// well-formed, so each becomes U+FFFD. `text` must be valid UTF-8.
std::string replace_characters_xml_forbids(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
      result += kReplacementCharacter;
    } else if (byte == 0xEF && text.substr(i, 2) == "\xEF\xBF" && i + 2 < text.size() &&
               (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
      result += kReplacementCharacter;
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

// A test without an exec time (no --report-time or --ensure-time) has time 0.
std::string testcase_start(const JunitNames& names, std::optional<Duration> exec_time) {
  return "<testcase classname=\"" + xml_attribute(names.class_name) + "\" name=\"" +
         xml_attribute(names.test_name) + "\" time=\"" +
         shortest_decimal(to_seconds(exec_time.value_or(Duration::zero()))) + "\"";
}

}  // namespace

JunitNames junit_names(std::string_view name, TestKind kind) {
  switch (kind) {
    case TestKind::Integration:
      return {"integration", std::string(name)};
    case TestKind::Unknown:
      return {"unknown", std::string(name)};
    case TestKind::Unit: {
      const std::size_t separator = name.rfind("::");
      if (separator == std::string_view::npos) return {"crate", std::string(name)};
      return {std::string(name.substr(0, separator)), std::string(name.substr(separator + 2))};
    }
    case TestKind::Doctest: {
      // A documentation test is named "FILE - ITEM". A name without the separator keeps
      // whole as the test name under the class "doctest"; with several separators, the
      // file is the part before the first one and the item everything after it.
      const std::size_t separator = name.find(" - ");
      if (separator == std::string_view::npos) return {"doctest", std::string(trim(name))};
      return {std::string(trim(name.substr(0, separator))),
              std::string(trim(name.substr(separator + 3)))};
    }
  }
  return {"unknown", std::string(name)};
}

std::string xml_attribute(std::string_view value) {
  const std::string text = replace_characters_xml_forbids(lossy_utf8(value));
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      // As references, line breaks and tabs survive attribute-value normalisation and keep
      // the document on one line.
      case '\n':
        escaped += "&#xA;";
        break;
      case '\r':
        escaped += "&#xD;";
        break;
      case '\t':
        escaped += "&#x9;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Each line of the output becomes its own CDATA section and the line feeds between them
// references, so the document stays on one line. Empty sections between two line feeds are
// left out; the first and the last section are always written, even when empty. Building
// the sections line by line, instead of patching markers into the text, means output that
// itself contains "<![CDATA[" is never mistaken for a section of ours.
std::string xml_character_data(std::span<const std::uint8_t> output) {
  const std::string text = replace_characters_xml_forbids(lossy_utf8(output));
  std::string data;
  std::size_t line_start = 0;
  bool first = true;
  while (true) {
    const std::size_t line_end = text.find('\n', line_start);
    const bool last = line_end == std::string::npos;
    std::string line = text.substr(line_start, last ? std::string::npos : line_end - line_start);
    // A section ends at the first "]]>", and "<?" is kept out of a section's text.
    replace_all(line, "]]>", "]]]]><![CDATA[>");
    replace_all(line, "<?", "<]]><![CDATA[?");
    if (first || last || !line.empty()) data += "<![CDATA[" + line + "]]>";
    if (last) break;
    data += "&#xA;";
    line_start = line_end + 1;
    first = false;
  }
  return data;
}

JunitReporter::JunitReporter(std::unique_ptr<ReporterOutput> out) : out_(std::move(out)) {}

void JunitReporter::on(const RunStarted&) {
  write_piece("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

void JunitReporter::write_piece(std::string_view piece) {
  assert(piece.find('\n') == std::string_view::npos);
  out_->write_all(piece);
}

void JunitReporter::on(const RunFinished& event) {
  const RunTally& tally = *event.tally;
  write_piece("<testsuites>");
  write_piece("<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
              std::to_string(tally.failed) + "\" tests=\"" + std::to_string(tally.total) +
              "\" skipped=\"" + std::to_string(tally.ignored) + "\" >");
  for (const KeptResult& result : tally.results) write_test_case(result, tally.show_output);
  write_piece("<system-out/>");
  write_piece("<system-err/>");
  write_piece("</testsuite>");
  write_piece("</testsuites>");
  out_->write_all("\n");
}

void JunitReporter::write_test_case(const KeptResult& result, bool show_output) {
  const JunitNames names = junit_names(result.desc->name, result.desc->kind);
  // Output follows "<system-out>", which is its own piece or the tail of the one before.
  auto write_output_after = [&](std::string_view opening) {
    write_piece(std::string(opening) + "<system-out>");
    write_piece(xml_character_data(result.output));
    write_piece("</system-out>");
  };
  switch (result.outcome.verdict) {
    case TestOutcome::Verdict::Passed:
      write_piece(testcase_start(names, result.exec_time));
      if (result.output.empty() || !show_output) {
        write_piece("/>");
      } else {
        write_output_after(">");
        write_piece("</testcase>");
      }
      break;
    case TestOutcome::Verdict::Failed:
    case TestOutcome::Verdict::FailedWithMessage:
      write_piece(testcase_start(names, result.exec_time) + ">");
      if (result.outcome.verdict == TestOutcome::Verdict::Failed) {
        write_piece("<failure type=\"assert\"/>");
      } else {
        write_piece("<failure message=\"" + xml_attribute(result.outcome.message) +
                    "\" type=\"assert\"/>");
      }
      if (!result.output.empty()) write_output_after("");
      write_piece("</testcase>");
      break;
    case TestOutcome::Verdict::TimeLimitExceeded:
      write_piece(testcase_start(names, result.exec_time) + ">");
      write_piece("<failure type=\"timeout\"/>");
      write_piece("</testcase>");
      break;
    case TestOutcome::Verdict::Benchmarked:
      write_piece("<testcase classname=\"benchmark::" + xml_attribute(names.class_name) +
                  "\" name=\"" + xml_attribute(names.test_name) + "\" time=\"" +
                  shortest_decimal(result.outcome.samples.total_ns) + "\" />");
      break;
    case TestOutcome::Verdict::Ignored:
      break;
  }
}

}  // namespace harness
