/*
 * Writes the files a live test lays into its sandbox home: JSON texts for the agent registry and a
 * session record, and the directories that hold them. Each file-system step is unwrapped, so an
 * error fails the test at the caller's source location. The three-agent registry is the only text
 * that reads the clock; utc_stamp formats its times, and before refuses to step back past the
 * clock's minimum.
 */
#include "live/fixtures.h"

#include <cstdio>

#include "harness/check.h"
#include "harness/system.h"

namespace live {
namespace platform = harness::platform;
namespace {

using std::chrono::days;
using std::chrono::hours;

std::string two_digits(unsigned value) {
  char text[3];
  // Taking the value mod 100 keeps it to two digits, which together with the terminator fill the
  // three-byte buffer: 7 gives "07".
  std::snprintf(text, sizeof text, "%02u", value % 100);
  return text;
}

// Going back from `now` by `by` cannot leave the clock's range for any real reading; a
// clock that says otherwise is reported rather than wrapped around.
SystemTime before(SystemTime now, std::chrono::seconds by, std::source_location where) {
  // Comparing now with min + by avoids computing now - by, the subtraction that could leave the
  // range.
  if (now < SystemTime::min() + by) {
    harness::fail("system clock reading too early to subtract " + std::to_string(by.count()) +
                      " seconds for an agent time stamp",
                  where);
  }
  return now - by;
}

}  // namespace

std::string utc_stamp(SystemTime time) {
  // Uses floor rather than a cast, so times before the epoch round down to the earlier second and
  // day and never show negative hours, minutes or seconds.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const auto day = std::chrono::floor<days>(seconds);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{seconds - day};
  char year[16];
  // The 16-byte buffer holds any int year with its sign, padded to four digits: year 812 gives
  // "0812".
  std::snprintf(year, sizeof year, "%04d", static_cast<int>(date.year()));
  return std::string(year) + "-" + two_digits(static_cast<unsigned>(date.month())) + "-" +
         two_digits(static_cast<unsigned>(date.day())) + "T" +
         two_digits(static_cast<unsigned>(clock.hours().count())) + ":" +
         two_digits(static_cast<unsigned>(clock.minutes().count())) + ":" +
         two_digits(static_cast<unsigned>(clock.seconds().count())) + "Z";
}

std::string single_agent_registry() {
  return R"({"version":2,"ids":[{"id":"gorse","last_active":"2026-05-10T14:00:00Z"}],"last_used":"gorse"})";
}

std::string three_agent_registry(SystemTime now, std::source_location where) {
  // All three stamps come from one reading of now, so they keep their 5-day, 3-hour and 1-day
  // distances exactly, cut to whole seconds.
  return R"({"version":2,"ids":[{"id":"deployah","last_active":")" +
         utc_stamp(before(now, days(5), where)) + R"("},{"id":"gorse","last_active":")" +
         utc_stamp(before(now, hours(3), where)) + R"("},{"id":"todlando","last_active":")" +
         utc_stamp(before(now, days(1), where)) + R"("}],"last_used":"gorse"})";
}

std::string session_record(std::uint32_t pid) {
  // The pid goes in unquoted, as a JSON number; every other field is fixed.
  return R"({"kiv_id":"gorse","started":"2026-05-10T14:00:00Z","mode":"test","pid":)" +
         std::to_string(pid) +
         R"(,"session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,"agent_id":null,"cwd":null})";
}

std::string make_project_dir(const SandboxHome& home, std::source_location where) {
  std::string repo = platform::join_path(home.path(), "repo");
  harness::unwrap(platform::create_dir_all(repo), where);
  return repo;
}

std::string make_project_claude_dir(const SandboxHome& home, std::source_location where) {
  std::string repo = platform::join_path(home.path(), "repo");
  // create_dir_all makes repo on the way to repo/.claude, so no separate call is needed.
  harness::unwrap(platform::create_dir_all(platform::join_path(repo, ".claude")), where);
  return repo;
}

void write_agent_registry(const std::string& project_dir, AgentRegistry registry,
                          std::source_location where) {
  const std::string text =
      registry == AgentRegistry::SingleAgent
          ? single_agent_registry()
          : three_agent_registry(std::chrono::time_point_cast<std::chrono::nanoseconds>(
                                     std::chrono::system_clock::now()),
                                 where);
  harness::unwrap(
      platform::write_file(platform::join_path(project_dir, ".claude/LIVE_AGENT_IDS.json"), text),
      where);
}

void write_online_session(const SandboxHome& home, std::source_location where) {
  const std::string session = platform::join_path(home.path(), ".mok/kivery/gorse");
  harness::unwrap(platform::create_dir_all(session), where);
  harness::unwrap(platform::write_file(platform::join_path(session, "ready"), ""), where);
  harness::unwrap(platform::write_file(platform::join_path(session, "info.json"),
                                       session_record(platform::current_pid())),
                  where);
}

void write_psyche_context(const SandboxHome& home, std::source_location where) {
  const std::string dir = platform::join_path(home.path(), ".mok/psyches/tracked/agents/testid");
  harness::unwrap(platform::create_dir_all(dir), where);
  harness::unwrap(platform::write_file(platform::join_path(dir, "live_context.md"), kPsycheContext),
                  where);
}

}  // namespace live
