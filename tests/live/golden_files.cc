#include "live/golden_files.h"

#include "harness/check.h"
#include "harness/platform.h"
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
  return std::move(bytes).value();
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
  return harness::unwrap(parse_exit_code(text), where);
}

Bytes golden_stdout(std::string_view name, std::source_location where) {
  return golden_stdout_in(golden_dir(), name, where);
}

std::int32_t golden_exit_code(std::string_view name, std::source_location where) {
  return golden_exit_code_in(golden_dir(), name, where);
}

}  // namespace live
