// Preparing and running `kiv live ...`, here with a small shell script as the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "../live_test_support.h"
#include "live/command.h"
#include "live/utf8.h"
#include "platform/platform.h"

namespace {

namespace platform = harness::platform;

// Points KIV_BINARY at a script written into a scratch directory for one test.
class ScriptedKiv {
 public:
  // The script gets a "#!/bin/sh" line and mode 0755 so it can be run directly as the program.
  // EXPECT is used because a constructor cannot use ASSERT.
  explicit ScriptedKiv(const std::string& body) {
    scratch_.write("kiv", "#!/bin/sh\n" + body);
    EXPECT_EQ(chmod(program().c_str(), 0755), 0);
  }
  const live_test::ScratchDir& scratch() const { return scratch_; }
  // The same path that variable_ puts into KIV_BINARY.
  std::string program() const { return scratch_.file("kiv"); }

 private:
  // This must stay declared before variable_: members are built in order, and variable_ calls
  // scratch_.file while it is built.
  live_test::ScratchDir scratch_;
  live_test::ScopedEnv variable_{"KIV_BINARY", scratch_.file("kiv")};
  // No time limit unless a test sets one, whatever the environment running the tests holds.
  live_test::ScopedEnv no_time_limit_{"KIV_TIMEOUT", std::nullopt};
};

// Invalid UTF-8 comes out as U+FFFD ("\xEF\xBF\xBD"), as InvalidUtf8StaysInTheBytes shows.
std::string text_of(const live::Bytes& bytes) {
  return live::lossy_text(bytes);
}

TEST(LiveCommand, PreparesKivLiveWithTheSandboxAsHome) {
  ScriptedKiv kiv("exit 0\n");
  // live_command only prepares the child; nothing runs here. The program comes from KIV_BINARY.
  const live::PreparedCommand command = live::live_command("/sandbox/.tmpAbC123");
  const platform::ChildCommand& child = command.child();
  EXPECT_EQ(child.program, kiv.program());
  EXPECT_EQ(child.args, std::vector<std::string>{"live"});
  // HOME and USERPROFILE both become the sandbox, and MOK_HOME is the sandbox plus "/.mok". The
  // order of the pairs is part of the check.
  const std::vector<std::pair<std::string, std::string>> env{
      {"HOME", "/sandbox/.tmpAbC123"},
      {"USERPROFILE", "/sandbox/.tmpAbC123"},
      {"MOK_HOME", "/sandbox/.tmpAbC123/.mok"}};
  EXPECT_EQ(child.env_additions, env);
  EXPECT_FALSE(child.working_dir.has_value());
  EXPECT_FALSE(child.timeout_seconds.has_value());
}

TEST(RunCommand, TheChildSeesTheSandboxEnvironmentArgumentsAndWorkingDirectory) {
  // Each value is printed followed by '|', so the empty last argument shows as "||". $# is 4:
  // live, pick-spec, "a b" and "".
  ScriptedKiv kiv(
      "printf '%s|' \"$HOME\" \"$USERPROFILE\" \"$MOK_HOME\" \"$(pwd -P)\" \"$#\" \"$@\"\n"
      "printf 'err' >&2\nexit 3\n");
  const std::string repo = kiv.scratch().file("repo");
  ASSERT_TRUE(platform::create_dir_all(repo).ok());
  const live::CommandResult result = live::run_command(
      live::live_command("/home/of test").current_dir(repo).arg("pick-spec").arg("a b").arg(""),
      "run");
  // A non-zero exit is returned as an ordinary result, not a failure.
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(text_of(result.stdout_bytes),
            "/home/of test|/home/of test|/home/of test/.mok|" + repo + "|4|live|pick-spec|a b||");
  EXPECT_EQ(text_of(result.stderr_bytes), "err");
}

TEST(RunCommand, TheSandboxOverridesTheTestProcessHome) {
  ScriptedKiv kiv("printf '%s' \"$HOME\"\n");
  // The test process needs a HOME of its own for the override to mean anything.
  ASSERT_NE(getenv("HOME"), nullptr);
  const live::CommandResult result = live::run_command(live::live_command("/elsewhere"), "run");
  EXPECT_EQ(text_of(result.stdout_bytes), "/elsewhere");
}

TEST(RunCommand, StandardInputIsEmptyAndSilenceIsNoFailure) {
  // cat copies standard input, so empty output with exit 0 shows the child got an immediate end of
  // input.
  ScriptedKiv kiv("cat\n");
  const live::CommandResult result = live::run_command(live::live_command("/h"), "run");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(result.stdout_bytes.empty());
  EXPECT_TRUE(result.stderr_bytes.empty());
}

TEST(RunCommand, AFloodOnStandardErrorBeforeStandardOutputArrivesWhole) {
  // 1 MiB on standard error is far more than a pipe holds. The child only reaches the printf if
  // standard error is drained while standard output is still open.
  ScriptedKiv kiv("head -c 1048576 /dev/zero >&2\nprintf 'done'\n");
  const live::CommandResult result = live::run_command(live::live_command("/h"), "run");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stderr_bytes.size(), 1048576u);
  EXPECT_EQ(text_of(result.stdout_bytes), "done");
}

TEST(RunCommand, AChildEndedBySignalHasExitCodeMinusOne) {
  // kill -9 $$ ends the shell itself. Output written before the signal is still returned.
  ScriptedKiv kiv("printf 'partial'\nkill -9 $$\n");
  const live::CommandResult result = live::run_command(live::live_command("/h"), "run");
  EXPECT_EQ(result.exit_code, -1);
  EXPECT_EQ(text_of(result.stdout_bytes), "partial");
}

TEST(RunCommand, InvalidUtf8StaysInTheBytes) {
  ScriptedKiv kiv("printf 'a\\377b'\n");
  const live::CommandResult result = live::run_command(live::live_command("/h"), "run");
  EXPECT_EQ(result.stdout_bytes, (live::Bytes{'a', 0xFF, 'b'}));
  EXPECT_EQ(text_of(result.stdout_bytes),
            "a\xEF\xBF\xBD"
            "b");
}

// The context string passed to run_command prefixes the OS error; code 2 is ENOENT.
TEST(RunCommand, AProgramThatCannotStartFailsWithTheRunMessage) {
  live_test::ScratchDir scratch;
  live_test::ScopedEnv missing("KIV_BINARY", scratch.file("no-kiv"));
  live_test::ScopedEnv no_time_limit("KIV_TIMEOUT", std::nullopt);
  const std::string message = live_test::failure_of(
      [] { live::run_command(live::live_command("/h"), "failed to run live.sh list"); });
  EXPECT_EQ(message,
            "failed to run live.sh list: Os { code: 2, kind: NotFound, message: \"No such file or "
            "directory\" }");
}

TEST(RunCommand, AMissingWorkingDirectoryFailsWithTheRunMessage) {
  ScriptedKiv kiv("exit 0\n");
  const std::string message = live_test::failure_of([&] {
    // Only the prefix is checked: rfind(..., 0) == 0 holds just when the message starts with it.
    live::run_command(live::live_command("/h").current_dir(kiv.scratch().file("no-repo")),
                      "pick-spec failed");
  });
  EXPECT_EQ(message.rfind("pick-spec failed: Os { code: 2, kind: NotFound", 0), 0u) << message;
}

TEST(RunCommand, AChildOutlastingKivTimeoutFailsWithWhatItSaidSoFar) {
  // The timeout message shows what the child wrote so far, quoted and escaped, with the invalid
  // 0xFF on standard error replaced by U+FFFD.
  ScriptedKiv kiv("printf 'partial\\n'\nprintf 'oops \\377' >&2\nsleep 1000\n");
  live_test::ScopedEnv limit("KIV_TIMEOUT", "0.5");
  const std::string message = live_test::failure_of(
      [] { live::run_command(live::live_command("/h"), "failed to run live.sh list"); });
  EXPECT_EQ(message,
            "failed to run live.sh list: timed out after 0.5 s\n"
            "stdout so far: \"partial\\n\"\n"
            "stderr so far: \"oops \xEF\xBF\xBD\"");
}

TEST(RunCommand, AChildWithinKivTimeoutIsAnOrdinaryResult) {
  ScriptedKiv kiv("printf 'out'\nexit 4\n");
  live_test::ScopedEnv limit("KIV_TIMEOUT", "600");
  const live::CommandResult result = live::run_command(live::live_command("/h"), "run");
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(text_of(result.stdout_bytes), "out");
}

TEST(RunCommand, AMalformedKivTimeoutFailsBeforeTheChildStarts) {
  // $0 is the script's own path, so the marker file exists only if the script ever ran.
  ScriptedKiv kiv("touch \"$0.started\"\n");
  live_test::ScopedEnv limit("KIV_TIMEOUT", "2 s");
  const std::string message =
      live_test::failure_of([] { live::run_command(live::live_command("/h"), "fork"); });
  EXPECT_EQ(message, "fork: KIV_TIMEOUT is `2 s`, should be a positive number of seconds");
  EXPECT_FALSE(platform::path_exists(kiv.program() + ".started"));
}

}  // namespace
