// The floor of golden_live's run against a program under test, with nothing of the suite in
// it: the same children, THREADS at a time, each in a home of its own that is written before
// the child starts (the files the suite gave it, held in memory as the suite holds its
// fixtures) and removed after it ends, through the same platform layer the suite uses.
//
// Usage: spawn_floor PROGRAM PLAN THREADS   (prints nothing on success; time it from outside)
//
// PLAN is a directory with a file "calls", one child per line, tab-separated: the directory
// holding that child's home as the suite built it, the child's working directory ("~" or
// "~/..." inside its home, else absolute), then its arguments.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "harness/system.h"

namespace platform = harness::platform;

namespace {

struct TreeEntry {
  std::string relative_path;
  bool is_directory = false;
  std::string bytes;
};

struct Call {
  std::vector<TreeEntry> home;
  std::string working_dir;  // as recorded: "~..." is inside the home
  std::vector<std::string> args;
};

// What stops the run: reported by main, whichever thread met it.
struct FloorError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message) {
  throw FloorError(message);
}

std::vector<std::string> split_tabs(std::string_view line) {
  std::vector<std::string> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.emplace_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// Directories come before what they hold, as the walk yields them.
std::vector<TreeEntry> load_tree(const std::filesystem::path& root) {
  std::vector<TreeEntry> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    TreeEntry loaded;
    loaded.relative_path = entry.path().lexically_relative(root).string();
    loaded.is_directory = entry.is_directory();
    if (!loaded.is_directory) {
      auto bytes = platform::read_file(entry.path().string());
      if (!bytes) fail("cannot read " + entry.path().string() + ": " + bytes.error().display());
      loaded.bytes.assign(bytes.value().begin(), bytes.value().end());
    }
    entries.push_back(std::move(loaded));
  }
  return entries;
}

std::vector<Call> load_plan(const std::filesystem::path& plan) {
  std::ifstream calls(plan / "calls", std::ios::binary);
  if (!calls) fail("cannot read " + (plan / "calls").string());
  std::vector<Call> loaded;
  for (std::string line; std::getline(calls, line);) {
    std::vector<std::string> fields = split_tabs(line);
    if (fields.size() < 2) fail("malformed call: " + line);
    Call call;
    call.home = load_tree(fields[0]);
    call.working_dir = fields[1];
    call.args.assign(fields.begin() + 2, fields.end());
    loaded.push_back(std::move(call));
  }
  return loaded;
}

// Writes the call's home under `home` and runs the child there.
void run_in_home(const std::string& program, const Call& call, const std::string& home) {
  for (const TreeEntry& entry : call.home) {
    const std::string path = platform::join_path(home, entry.relative_path);
    auto written = entry.is_directory ? platform::create_dir_all(path)
                                      : platform::write_file(path, entry.bytes);
    if (!written) fail("cannot write " + path + ": " + written.error().display());
  }
  platform::ChildCommand command;
  command.program = program;
  command.args = call.args;
  command.env_additions = {
      {"HOME", home}, {"USERPROFILE", home}, {"MOK_HOME", platform::join_path(home, ".mok")}};
  command.working_dir =
      call.working_dir.starts_with('~') ? home + call.working_dir.substr(1) : call.working_dir;
  auto ran = platform::run_child(command);
  if (!ran) fail("cannot run " + program + ": " + ran.error().display());
}

void run_one(const std::string& program, const Call& call) {
  auto created = platform::create_unique_dir(platform::temp_dir(), ".tmp", 6);
  if (!created) fail("cannot create a home directory: " + created.error().display());
  const std::string& home = created.value();
  try {
    run_in_home(program, call, home);
  } catch (...) {
    (void)platform::remove_tree(home);  // the first failure is the one worth reporting
    throw;
  }
  auto removed = platform::remove_tree(home);
  if (!removed) fail("cannot remove " + home + ": " + removed.error().display());
}

// Runs the calls `threads` at a time; the first failure ends the run once the children in
// flight have ended.
void run_all(const std::string& program, const std::vector<Call>& calls, int threads) {
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      try {
        for (std::size_t n; (n = next.fetch_add(1)) < calls.size();) run_one(program, calls[n]);
      } catch (...) {
        next = calls.size();
        std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 4) fail("usage: spawn_floor PROGRAM PLAN THREADS");
    const int threads = std::atoi(argv[3]);
    if (threads < 1) fail("THREADS must be at least 1");
    run_all(argv[1], load_plan(argv[2]), threads);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "spawn_floor: %s\n", error.what());
    return 1;
  }
}
