/*
 * Reads, checks and rewrites the golden files of live tests. Reads go through read_golden, which
 * fails the test on any file-system error; golden_exit_code_in adds a UTF-8 check and
 * parse_exit_code. A GoldenChecks object either fails at the first mismatch after printing a
 * failure view, or in Update mode stores the old and new values and writes them in finish()
 * through replace_file_atomically. Each rewrite adds to a process-wide atomic count that
 * rewrites_summary turns into a closing line.
 */
#include "live/golden_files.h"

#include <atomic>

#include "harness/capture.h"
#include "harness/check.h"
#include "harness/system.h"
#include "live/project_paths.h"
#include "live/utf8.h"

namespace live {
namespace platform = harness::platform;
namespace {

[[noreturn]] void fail_to_read(const std::string& path, const harness::OsError& error,
                               std::source_location where) {
  harness::fail("Failed to read " + path + ": " + error.display(), where);
}

Bytes read_golden(const std::string& path, std::source_location where) {
  auto bytes = platform::read_file(path);
  if (!bytes.ok()) fail_to_read(path, bytes.error(), where);
  // Moves the bytes out of the result instead of copying them. fail_to_read never returns, so
  // value() is reached only on success.
  return std::move(bytes).value();
}

// Shared by every GoldenChecks in the process. Relaxed order is enough, as only the final total is
// read.
std::atomic<std::size_t> rewritten_files{0};

std::string byte_count(std::size_t size) {
  return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

// Replaces `dir`/`name` so that a reader, or a run cut short at any moment, finds the old file
// or the new one, never a part: the new bytes go to a file in a temporary directory beside it,
// on the same file system, which then takes the old file's place in one step. The temporary
// directory goes with the interrupted run's other temporary directories.
harness::Status<> replace_file_atomically(const std::string& dir, const std::string& name,
                                          std::string_view bytes) {
  auto staging = platform::create_temporary_dir(dir, ".tmp", 6);
  if (!staging.ok()) return staging.error();
  const std::string staged = platform::join_path(staging.value(), name);
  harness::Status<> status = platform::write_file(staged, bytes);
  // The staged file replaces the real one only if it was written whole. The temporary directory is
  // removed either way, and an error from removing it is dropped, so the returned status is that
  // of the write or the replace.
  if (status.ok()) status = platform::replace_file(staged, platform::join_path(dir, name));
  (void)platform::remove_temporary_dir(staging.value());
  return status;
}

}  // namespace

std::string golden_dir() {
  return platform::join_path(project_root(), "tests/golden/live");
}

Bytes golden_stdout_in(const std::string& dir, std::string_view name, std::source_location where) {
  return read_golden(platform::join_path(dir, std::string(name) + ".stdout"), where);
}

std::int32_t golden_exit_code_in(const std::string& dir, std::string_view name,
                                 std::source_location where) {
  const std::string path = platform::join_path(dir, std::string(name) + ".exitcode");
  const Bytes bytes = read_golden(path, where);
  if (!is_valid_utf8(bytes)) {
    fail_to_read(
        path, harness::OsError::custom("InvalidData", "stream did not contain valid UTF-8"), where);
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // parse_exit_code trims white space, so the "3\n" that a rewrite writes reads back as 3.
  return harness::unwrap(parse_exit_code(text), where);
}

Bytes golden_stdout(std::string_view name, std::source_location where) {
  return golden_stdout_in(golden_dir(), name, where);
}

std::int32_t golden_exit_code(std::string_view name, std::source_location where) {
  return golden_exit_code_in(golden_dir(), name, where);
}

GoldenMode golden_mode_from(const std::optional<std::string>& value) {
  return value == "1" ? GoldenMode::Update : GoldenMode::Check;
}

GoldenMode golden_mode() {
  return golden_mode_from(platform::env_var("GOLDEN_LIVE_UPDATE"));
}

GoldenChecks::GoldenChecks(std::string_view name, GoldenMode mode)
    : GoldenChecks(golden_dir(), "tests/golden/live", name, mode) {}

GoldenChecks::GoldenChecks(std::string dir, std::string shown_dir, std::string_view name,
                           GoldenMode mode)
    : dir_(std::move(dir)), shown_dir_(std::move(shown_dir)), name_(name), mode_(mode) {}

std::string GoldenChecks::file_name(std::string_view extension) const {
  return name_ + std::string(extension);
}

GoldenFile GoldenChecks::shown_file(std::string_view extension) const {
  // The shown path is joined with "/" rather than join_path, so it reads the same on every
  // platform. The test name, with its golden_ prefix, is what the accept command passes to
  // --exact.
  return GoldenFile{shown_dir_ + "/" + file_name(extension), "golden_" + name_};
}

void GoldenChecks::check_exit_code(const CommandResult& result, std::source_location where) {
  // Reading before the mode is looked at is what makes an unreadable file fail Update runs too.
  const std::int32_t expected = golden_exit_code_in(dir_, name_, where);
  if (mode_ == GoldenMode::Update) {
    // Stores (old, new): (0, 2) when kiv now exits with 2 where the file says 0, and finish() then
    // writes 2 and reports 0 → 2.
    if (result.exit_code != expected) exit_code_change_.emplace(expected, result.exit_code);
    return;
  }
  if (result.exit_code != expected) {
    harness::print(exit_code_view(result, expected, shown_file(".exitcode")));
  }
  // check_eq is called on a match as well, where it passes; on a mismatch it fails after the view
  // above has been printed.
  harness::check_eq(result.exit_code, expected, "exit code mismatch for " + name_, where);
}

void GoldenChecks::check_stdout(const CommandResult& result, std::source_location where) {
  const Bytes expected = golden_stdout_in(dir_, name_, where);
  if (mode_ == GoldenMode::Update) {
    if (result.stdout_bytes != expected)
      stdout_change_.emplace(expected.size(), result.stdout_bytes);
    return;
  }
  if (result.stdout_bytes != expected) {
    harness::print(stdout_view(result, expected, shown_file(".stdout")));
  }
  harness::check_eq(result.stdout_bytes, expected, {}, where);
}

void GoldenChecks::finish(std::source_location where) {
  // Each line as its file is rewritten, so that a later file that fails leaves the earlier
  // ones reported. Standard error shows it in every run, even when the test's own output is
  // only shown for failures and standard output carries a JSON or XML report.
  rewrite_held_back(
      [](const std::string& line) {
        harness::print(line + "\n");
        (void)platform::write_stderr(line + "\n");
      },
      where);
}

std::vector<std::string> GoldenChecks::rewrite_held_back(std::source_location where) {
  std::vector<std::string> lines;
  rewrite_held_back([&](const std::string& line) { lines.push_back(line); }, where);
  return lines;
}

void GoldenChecks::rewrite_held_back(const std::function<void(const std::string&)>& report,
                                     std::source_location where) {
  const auto rewrite = [&](std::string_view extension, std::string_view bytes,
                           std::string_view change) {
    // Each rewrite fails the test on error, and otherwise counts toward rewrites_summary and then
    // reports its line, so only files actually replaced are reported.
    const std::string name = file_name(extension);
    if (auto replaced = replace_file_atomically(dir_, name, bytes); !replaced.ok()) {
      harness::fail("Failed to rewrite " + platform::join_path(dir_, name) + ": " +
                        replaced.error().display(),
                    where);
    }
    rewritten_files.fetch_add(1, std::memory_order_relaxed);
    report("rewrote " + shown_dir_ + "/" + name + ": " + std::string(change));
  };
  // The exit code goes before standard output, and each change is cleared once written, so a
  // second call rewrites nothing.
  if (exit_code_change_) {
    const auto [old_code, new_code] = *exit_code_change_;
    rewrite(".exitcode", std::to_string(new_code) + "\n",
            "exit code " + std::to_string(old_code) + " \u2192 " + std::to_string(new_code));
    exit_code_change_.reset();
  }
  if (stdout_change_) {
    const auto& [old_size, new_bytes] = *stdout_change_;
    rewrite(".stdout",
            std::string_view(reinterpret_cast<const char*>(new_bytes.data()), new_bytes.size()),
            "standard output " + byte_count(old_size) + " \u2192 " + byte_count(new_bytes.size()));
    stdout_change_.reset();
  }
}

std::string rewrites_summary() {
  const std::size_t count = rewritten_files.load(std::memory_order_relaxed);
  // An empty string lets the caller print nothing when no file was rewritten.
  if (count == 0) return {};
  return "golden_live rewrote " + std::to_string(count) +
         (count == 1 ? " golden file" : " golden files") +
         "; review the change with `git diff tests/golden/live`\n";
}

}  // namespace live
