// The write primitives: text kept until the flush and written in one piece, colour calls only
// on a terminal with colour on.
#include <gtest/gtest.h>

#include "report_fakes.h"

namespace harness {
namespace {

using testing::CapturedOutput;

// Two plain calls stay in the output until the flush, which writes them as one piece and then
// records the flush mark. A second flush with nothing kept makes no further write.
TEST(ReporterOutput, PlainTextIsKeptAndFlushedInOneWrite) {
  CapturedOutput captured;
  auto out = captured.terminal_output();
  out->plain("test a ... ");
  out->plain("ok\n");
  EXPECT_EQ(captured.recording->events, "");
  out->flush();
  EXPECT_EQ(captured.recording->events, "test a ... ok\n<flush>");
  EXPECT_EQ(captured.recording->writes, (std::vector<std::string>{"test a ... ok\n"}));
  out->flush();
  EXPECT_EQ(captured.recording->writes.size(), 1u);
}

// On a terminal with colour on, a coloured write first sends the kept text. It then sends the
// colour, the word and the reset, and ends with a flush even though flush was never called.
TEST(ReporterOutput, ColouredWriteOnATerminalWithColourFollowsTheKeptText) {
  CapturedOutput captured;
  auto out = captured.terminal_output();
  out->plain("test a ... ");
  out->colored("ok", kGreen, true);
  EXPECT_EQ(captured.recording->events, "test a ... <fg 2>ok<reset><flush>");
}

// Colour is dropped in two cases: when the flag is false on a terminal, and on a plain output
// whatever the flag is.
TEST(ReporterOutput, ColouredWriteWithoutColourIsPlain) {
  CapturedOutput on_terminal;
  auto terminal = on_terminal.terminal_output();
  terminal->plain("a ");
  terminal->colored("FAILED", kRed, false);
  terminal->flush();
  EXPECT_EQ(on_terminal.recording->events, "a FAILED<flush>");

  CapturedOutput on_plain_stream;
  auto plain = on_plain_stream.plain_output();
  plain->colored("FAILED", kRed, true);
  plain->flush();
  EXPECT_EQ(on_plain_stream.recording->events, "FAILED<flush>");
}

// write_all first sends the kept text as a write of its own, and each of its calls is one write.
// No flush mark is recorded.
TEST(ReporterOutput, WriteAllIsOneCallWithoutFlush) {
  CapturedOutput captured;
  auto out = captured.plain_output();
  out->plain("kept ");
  out->write_all("{ }\n");
  out->write_all("x");
  EXPECT_EQ(captured.recording->events, "kept { }\nx");
  EXPECT_EQ(captured.recording->writes, (std::vector<std::string>{"kept ", "{ }\n", "x"}));
}

// With failing_write set to 0 the first write throws IoError before the flush mark is reached, so
// the flush count stays 0.
TEST(ReporterOutput, WriteErrorsReachTheCaller) {
  CapturedOutput captured;
  captured.recording->failing_write = 0;
  auto out = captured.terminal_output();
  out->plain("x");
  EXPECT_THROW(out->flush(), IoError);
  EXPECT_EQ(captured.recording->flushes, 0);
  // The text that failed is not written again (the fake would fail it again).
  EXPECT_NO_THROW(out->flush());
  EXPECT_EQ(captured.recording->flushes, 1);
}

}  // namespace
}  // namespace harness
