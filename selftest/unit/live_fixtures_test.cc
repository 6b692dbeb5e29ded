// The fixture files' exact bytes, their time stamps, and where the steps put them.
#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <chrono>
#include <string>

#include "live/fixtures.h"
#include "live/sandbox_home.h"
#include "live_test_support.h"
#include "platform/platform.h"

namespace {

namespace platform = harness::platform;
using namespace std::chrono_literals;

// Adds the time of day to the day as given, so a sub-second part reaches utc_stamp and the cases
// below can show it being dropped.
live::SystemTime at(std::chrono::sys_days day, std::chrono::nanoseconds time_of_day) {
  return live::SystemTime(day) + time_of_day;
}

// Each stamp is YYYY-MM-DDTHH:MM:SSZ, 20 characters. 14:00:00 plus 999999999 ns still prints
// 14:00:00, so the fraction is cut off and never rounded up. The other cases cover a leap day and
// a default SystemTime, which prints as the epoch.
TEST(UtcStamp, HasTwentyCharactersAndDropsTheFraction) {
  using std::chrono::sys_days;
  using namespace std::chrono;
  EXPECT_EQ(live::utc_stamp(at(sys_days(2026y / May / 10), 14h)), "2026-05-10T14:00:00Z");
  EXPECT_EQ(live::utc_stamp(at(sys_days(2026y / May / 10), 14h + 999'999'999ns)),
            "2026-05-10T14:00:00Z");
  EXPECT_EQ(live::utc_stamp(at(sys_days(1999y / December / 31), 23h + 59min + 59s)),
            "1999-12-31T23:59:59Z");
  EXPECT_EQ(live::utc_stamp(at(sys_days(2024y / February / 29), 7h + 5min + 3s)),
            "2024-02-29T07:05:03Z");
  EXPECT_EQ(live::utc_stamp(live::SystemTime{}), "1970-01-01T00:00:00Z");
}

// The one-agent registry uses a fixed stamp rather than the clock, so its bytes never change. The
// size check pins the count at 93.
TEST(AgentRegistry, SingleAgentIsExactly93Bytes) {
  const std::string text = live::single_agent_registry();
  EXPECT_EQ(
      text,
      R"({"version":2,"ids":[{"id":"gorse","last_active":"2026-05-10T14:00:00Z"}],"last_used":"gorse"})");
  EXPECT_EQ(text.size(), 93u);
}

// The ids come in byte order, not in order of recency. Every stamp comes from the one `now` passed
// in: deployah is 5 days back (14:00 on 03-02 gives 02-25), gorse is 3 hours back and todlando is
// 1 day back.
TEST(AgentRegistry, ThreeAgentsStandAlphabeticallyWithStampsFromOneReading) {
  using namespace std::chrono;
  // 14:00:00.9 minus 3 hours shows 11:00:00: the fraction is dropped, not rounded up.
  const live::SystemTime now = at(sys_days(2026y / March / 2), 14h + 900ms);
  const std::string text = live::three_agent_registry(now);
  EXPECT_EQ(text,
            R"({"version":2,"ids":[{"id":"deployah","last_active":"2026-02-25T14:00:00Z"},)"
            R"({"id":"gorse","last_active":"2026-03-02T11:00:00Z"},)"
            R"({"id":"todlando","last_active":"2026-03-01T14:00:00Z"}],"last_used":"gorse"})");
  // Every stamp has a fixed width of 20 characters, so the length is 203 whatever `now` is.
  EXPECT_EQ(text.size(), 203u);
}

// From 2025-01-01 01:30, going back 3 hours, 1 day and 5 days gives 2024-12-31 22:30, 2024-12-31
// 01:30 and 2024-12-27 01:30. The subtraction crosses the year on exact durations.
TEST(AgentRegistry, ThreeAgentsCrossAYearBoundaryByExactDurations) {
  using namespace std::chrono;
  const live::SystemTime now = at(sys_days(2025y / January / 1), 1h + 30min);
  EXPECT_EQ(live::three_agent_registry(now),
            R"({"version":2,"ids":[{"id":"deployah","last_active":"2024-12-27T01:30:00Z"},)"
            R"({"id":"gorse","last_active":"2024-12-31T22:30:00Z"},)"
            R"({"id":"todlando","last_active":"2024-12-31T01:30:00Z"}],"last_used":"gorse"})");
}

// Four hours after the earliest SystemTime, there is no room to go 5 days back.
// three_agent_registry must fail with a message that names the system clock, and must not produce
// a stamp. failure_of returns the text of that failure.
TEST(AgentRegistry, AClockTooEarlyToGoBackFailsTheTest) {
  const live::SystemTime now = live::SystemTime::min() + std::chrono::hours(4);
  const std::string message = live_test::failure_of([&] { (void)live::three_agent_registry(now); });
  EXPECT_NE(message.find("system clock"), std::string::npos) << message;
}

TEST(SessionRecord, CarriesThePidAsANumber) {
  const std::string text = live::session_record(4242);
  EXPECT_EQ(text, R"({"kiv_id":"gorse","started":"2026-05-10T14:00:00Z","mode":"test","pid":4242,)"
                  R"("session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,)"
                  R"("agent_id":null,"cwd":null})");
  // The fixed text is 71 bytes before the pid and 100 after it. The 4 digits of 4242 bring the
  // total to 175, so the length grows with the number of digits in the pid.
  EXPECT_EQ(text.size(), 71u + 4u + 100u);
}

// Each test gets a fresh scratch directory with a sandbox home inside it. home_ is built from
// parent_.path(), so parent_ must stay declared first to be constructed first.
class FixtureSteps : public ::testing::Test {
 protected:
  live_test::ScratchDir parent_;
  live::SandboxHome home_ = live::sandbox_home_in(parent_.path());

  // Turns a relative path written with forward slashes into a native path under the sandbox home,
  // so the same spellings work on every platform.
  std::string in_home(const std::string& relative) const {
    return live_test::native_path(home_.path(), relative);
  }
};

TEST_F(FixtureSteps, TheProjectDirectoryIsCreatedEmpty) {
  // make_project_dir returns the repo path under the home.
  EXPECT_EQ(live::make_project_dir(home_), in_home("repo"));
  EXPECT_TRUE(platform::is_directory(in_home("repo")));
  EXPECT_FALSE(platform::path_exists(in_home("repo/.claude")));
}

// The home's settings file is read before and after the write, to show that writing the registry
// changes only the project's own directory.
TEST_F(FixtureSteps, TheRegistryGoesIntoTheProjectsOwnClaudeDirectory) {
  const std::string settings_before = live_test::read_text(in_home(".claude/settings.json"));
  const std::string repo = live::make_project_claude_dir(home_);
  EXPECT_EQ(repo, in_home("repo"));
  live::write_agent_registry(repo, live::AgentRegistry::SingleAgent);
  EXPECT_EQ(live_test::read_text(in_home("repo/.claude/LIVE_AGENT_IDS.json")),
            live::single_agent_registry());
  EXPECT_EQ(live_test::read_text(in_home(".claude/settings.json")), settings_before);
}

// The write reads the clock itself, so the test takes readings on both sides of it. `before` is
// floored to whole seconds because the stamp drops fractions; `after` keeps its fraction.
// Fixed-width stamps compare as strings in time order, so gorse's stamp must lie between the two
// bounds, each shifted back 3 hours.
TEST_F(FixtureSteps, TheThreeAgentRegistryIsStampedFromTheClockNow) {
  const std::string repo = live::make_project_claude_dir(home_);
  const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  live::write_agent_registry(repo, live::AgentRegistry::ThreeAgents);
  const auto after = std::chrono::system_clock::now();
  const std::string text = live_test::read_text(in_home("repo/.claude/LIVE_AGENT_IDS.json"));
  ASSERT_EQ(text.size(), 203u);
  // gorse's stamp, now minus 3 hours, lies between the readings taken around the write.
  const std::string key = R"("gorse","last_active":")";
  // The key's position plus its length is where gorse's 20-character stamp starts.
  const std::string gorse = text.substr(text.find(key) + key.size(), 20);
  EXPECT_GE(gorse, live::utc_stamp(live::SystemTime(before - std::chrono::hours(3))));
  EXPECT_LE(gorse, live::utc_stamp(std::chrono::time_point_cast<std::chrono::nanoseconds>(
                       after - std::chrono::hours(3))));
}

TEST_F(FixtureSteps, TheOnlineSessionNamesThisProcess) {
  // Writes an empty ready marker and an info.json holding the session record for this process's
  // own pid.
  live::write_online_session(home_);
  auto ready = platform::read_file(in_home(".mok/kivery/gorse/ready"));
  ASSERT_TRUE(ready.ok());
  EXPECT_TRUE(ready.value().empty());
  EXPECT_EQ(live_test::read_text(in_home(".mok/kivery/gorse/info.json")),
            live::session_record(platform::current_pid()));
}

TEST_F(FixtureSteps, ThePsycheContextHoldsTwelveBytes) {
  // "test context" is the twelve bytes, written under the testid agent's path.
  live::write_psyche_context(home_);
  EXPECT_EQ(live_test::read_text(in_home(".mok/psyches/tracked/agents/testid/live_context.md")),
            "test context");
}

// A plain file stands where repo must go, so creating the directory fails. The failure is the
// unwrap report carrying the OS error.
TEST_F(FixtureSteps, AFileInTheWayFailsWithTheUnwrapReport) {
  ASSERT_TRUE(platform::write_file(in_home("repo"), "not a directory").ok());
#ifdef _WIN32
  // The directory cannot be made where the file is. The system's own text: it differs between
  // Windows versions, languages and wine.
  const std::string error = "Os { code: 183, kind: AlreadyExists, message: \"" +
                            harness::OsError(ERROR_ALREADY_EXISTS).message() + "\" }";
#else
  // On this side the error is code 20, NotADirectory, and the message text is fixed.
  const std::string error = "Os { code: 20, kind: NotADirectory, message: \"Not a directory\" }";
#endif
  EXPECT_EQ(live_test::failure_of([&] { live::make_project_claude_dir(home_); }),
            "called `Result::unwrap()` on an `Err` value: " + error);
}

}  // namespace
