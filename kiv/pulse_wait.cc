// `kiv live pulse-wait <SECONDS>`: waits up to SECONDS for the next pulse of an online
// agent, that is for its session's `pulse` file to change.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "cli.h"
#include "commands.h"
#include "files.h"
#include "sessions.h"

namespace kiv {

namespace {

constexpr const char* kUsage = "kiv live pulse-wait <SECONDS>";
// Shorter periods would have agents woken more often than they can do useful work.
constexpr std::uint64_t kMinimumPeriod = 60;
// Seven days, 604800 seconds; checking against it digit by digit also keeps the parsed value far
// from overflow.
constexpr std::uint64_t kMaximumPeriod = 7 * 24 * 3600;

// Only plain decimal digits are accepted: no sign, space or plus. Leading zeros are allowed, so
// "0000060" gives 60.
std::uint64_t parse_seconds(const std::string& text) {
  if (text.empty()) {
    throw UsageError("invalid value '' for '<SECONDS>': cannot parse integer from empty string",
                     kUsage);
  }
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      throw UsageError(
          "invalid value '" + text + "' for '<SECONDS>': invalid digit found in string", kUsage);
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so "1000000" fails at its seventh digit, before any further
    // multiplication.
    if (value > kMaximumPeriod) {
      throw UsageError("invalid value '" + text + "' for '<SECONDS>': at most " +
                           std::to_string(kMaximumPeriod) + " seconds",
                       kUsage);
    }
  }
  return value;
}

// None when the pulse file is missing or unreadable; a file that appears later then counts as a
// change, since any time differs from none.
std::optional<std::filesystem::file_time_type> pulse_time(const std::string& id) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(session_dir(id) / "pulse", error);
  if (error) return std::nullopt;
  return time;
}

}  // namespace

int live_pulse_wait(const Arguments& args) {
  expect_positionals(args, {"<SECONDS>"}, kUsage);
  const std::uint64_t period = parse_seconds(args[0]);
  // The range is 60 to 604800; a value below the minimum exits 1 as a runtime error, not with the
  // usage exit code.
  if (period < kMinimumPeriod) {
    std::fprintf(stderr, "error: Minimum pulse period is %llu seconds (got %llu)\n",
                 static_cast<unsigned long long>(kMinimumPeriod),
                 static_cast<unsigned long long>(period));
    return 1;
  }
  std::optional<Session> agent;
  // read_all_sessions is sorted by id, so the online agent with the smallest id is the one waited
  // on.
  for (Session& session : read_all_sessions()) {
    if (session.online()) {
      agent = std::move(session);
      break;
    }
  }
  if (!agent) {
    std::fputs("No online live agents to wait for.\n", stderr);
    return 1;
  }
  const auto before = pulse_time(agent->id);
  // steady_clock, so a change of the wall clock neither stretches nor cuts the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(period);
  while (std::chrono::steady_clock::now() < deadline) {
    // Polling every 250 ms: a pulse is seen up to that late, and the loop may run one sleep past
    // the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // Any difference counts, including a pulse file that disappears.
    if (pulse_time(agent->id) != before) {
      std::printf("PULSE:%s\n", agent->id.c_str());
      return 0;
    }
  }
  std::fprintf(stderr, "NO_PULSE:%s within %llu seconds\n", agent->id.c_str(),
               static_cast<unsigned long long>(period));
  return 1;
}

}  // namespace kiv
