#include "log_file.h"

#include "terminal.h"

namespace harness {
namespace {

platform::File created_log(const std::string& path) {
  Result<platform::File> file = platform::File::create_for_writing(path);
  if (!file.ok()) throw IoError(file.error());
  return std::move(file).value();
}

}  // namespace

LogFile::LogFile(const std::string& path) : file_(created_log(path)) {}

void LogFile::write_line(std::string_view line) {
  // Unbuffered: a failure is reported with the line that met it.
  const Status<> written = file_.write_all(line);
  if (!written.ok()) throw IoError(written.error());
}

}  // namespace harness
