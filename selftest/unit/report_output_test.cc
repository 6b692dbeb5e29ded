// The write primitives: flushing, colour calls only on a terminal with colour on.
#include <gtest/gtest.h>

#include "report_fakes.h"

namespace harness {
namespace {

using testing::CapturedOutput;

TEST(ReporterOutput, PlainWritesThenFlushes) {
  CapturedOutput captured;
  auto out = captured.terminal_output();
  out->plain("abc");
  EXPECT_EQ(captured.recording->events, "abc<flush>");
}

TEST(ReporterOutput, ColouredWriteOnATerminalWithColour) {
  CapturedOutput captured;
  auto out = captured.terminal_output();
  out->colored("ok", kGreen, true);
  EXPECT_EQ(captured.recording->events, "<fg 2>ok<reset><flush>");
}

TEST(ReporterOutput, ColouredWriteWithoutColourIsPlain) {
  CapturedOutput on_terminal;
  on_terminal.terminal_output()->colored("FAILED", kRed, false);
  EXPECT_EQ(on_terminal.recording->events, "FAILED<flush>");

  CapturedOutput on_plain_stream;
  on_plain_stream.plain_output()->colored("FAILED", kRed, true);
  EXPECT_EQ(on_plain_stream.recording->events, "FAILED<flush>");
}

TEST(ReporterOutput, WriteAllIsOneCallWithoutFlush) {
  CapturedOutput captured;
  auto out = captured.plain_output();
  out->write_all("{ }\n");
  out->write_all("x");
  EXPECT_EQ(captured.recording->events, "{ }\nx");
  EXPECT_EQ(captured.recording->writes, (std::vector<std::string>{"{ }\n", "x"}));
}

TEST(ReporterOutput, WriteErrorsReachTheCaller) {
  CapturedOutput captured;
  captured.recording->failing_write = 0;
  auto out = captured.terminal_output();
  EXPECT_THROW(out->plain("x"), IoError);
  EXPECT_EQ(captured.recording->flushes, 0);
}

}  // namespace
}  // namespace harness
