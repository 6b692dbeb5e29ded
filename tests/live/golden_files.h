// Golden files: expectations stored as data under tests/golden/live, one file per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "live/command.h"
#include "live/exit_code_text.h"
#include "live/failure_views.h"

namespace live {

// The project root joined with "tests/golden/live"; fixed by the build.
std::string golden_dir();

// The golden files of `name` in `dir`. Unreadable files fail the test with "Failed to read
// <path>: <reason>" (an `.exitcode` that is not UTF-8 counts as unreadable); an `.exitcode`
// that does not parse fails it with the unwrap report of the parse error.
Bytes golden_stdout_in(const std::string& dir, std::string_view name,
                       std::source_location where = std::source_location::current());
std::int32_t golden_exit_code_in(const std::string& dir, std::string_view name,
                                 std::source_location where = std::source_location::current());

// The same, in the golden directory.
Bytes golden_stdout(std::string_view name,
                    std::source_location where = std::source_location::current());
std::int32_t golden_exit_code(std::string_view name,
                              std::source_location where = std::source_location::current());

// How a run treats the golden files: compares with them, or re-records them on purpose after
// kiv's output changed intentionally.
enum class GoldenMode { Check, Update };

// Update exactly when the value is "1"; unset or anything else is Check, so that a stray value
// never rewrites files.
GoldenMode golden_mode_from(const std::optional<std::string>& value);
// From GOLDEN_LIVE_UPDATE, read anew on every call.
GoldenMode golden_mode();

// The golden checks of one test, made in the test's order: exit code, standard output, and
// then finish() once the test's other checks have passed.
//
// Check: a mismatch fails the test at once, as check_eq does; the `.stdout` file is not read
// after a wrong exit code, and finish() does nothing. Update: a mismatch is held back and the
// test goes on; finish() then replaces each golden file whose check was held back with what kiv
// produced, atomically, and prints one line for it as the test's output:
//   rewrote tests/golden/live/NAME.exitcode: exit code OLD → NEW
//   rewrote tests/golden/live/NAME.stdout: standard output OLD bytes → NEW bytes
// ("1 byte" in the singular), and the same line at once on standard error, where a plain run
// shows it whatever the report format. A test that fails any other check never
// reaches finish(), so its golden files stay as they were. Files that cannot be read or parsed
// fail the test in both modes: nothing is created for a name that has no file.
class GoldenChecks {
 public:
  // The files of `name` in the golden directory, shown as tests/golden/live/NAME.*.
  explicit GoldenChecks(std::string_view name, GoldenMode mode = golden_mode());
  // The files of `name` in `dir`, shown under `shown_dir`.
  GoldenChecks(std::string dir, std::string shown_dir, std::string_view name, GoldenMode mode);

  // The exit-code check, with the message "exit code mismatch for NAME". On a mismatch the
  // test first prints the exit-code view (what ran, how kiv ended, what it wrote, how to
  // accept it).
  void check_exit_code(const CommandResult& result,
                       std::source_location where = std::source_location::current());
  // The byte-for-byte check of standard output, without a message. On a mismatch the test
  // first prints the line diff of the golden file against kiv's output.
  void check_stdout(const CommandResult& result,
                    std::source_location where = std::source_location::current());

  // Rewrites what was held back and prints the report lines; a file that cannot be rewritten
  // fails the test with "Failed to rewrite <path>: <reason>".
  void finish(std::source_location where = std::source_location::current());
  // finish() without the printing: the report lines, each without a line end.
  std::vector<std::string> rewrite_held_back(
      std::source_location where = std::source_location::current());

 private:
  std::string file_name(std::string_view extension) const;
  GoldenFile shown_file(std::string_view extension) const;
  void rewrite_held_back(const std::function<void(const std::string&)>& report,
                         std::source_location where);

  std::string dir_;
  std::string shown_dir_;
  std::string name_;
  GoldenMode mode_;
  // What kiv produced where it differs from the golden file, with the file's old value.
  std::optional<std::pair<std::int32_t, std::int32_t>> exit_code_change_;
  std::optional<std::pair<std::size_t, Bytes>> stdout_change_;
};

// The line that tells a run's end how many golden files this process rewrote ("golden_live
// rewrote 2 golden files; review the change with `git diff tests/golden/live`"), empty when
// there were none.
std::string rewrites_summary();

}  // namespace live
