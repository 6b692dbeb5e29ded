#include "output_file.h"

namespace harness {
namespace {

platform::File created_file(const std::string& path) {
  Result<platform::File> file = platform::File::create_for_writing(path);
  if (!file.ok()) throw IoError(file.error());
  return std::move(file).value();
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : file_(created_file(path)) {}

void OutputFile::write_all(std::string_view bytes) {
  // Unbuffered: a failure is reported with the write that met it, and nothing is left to
  // write when the process ends.
  const Status<> written = file_.write_all(bytes);
  if (!written.ok()) throw IoError(written.error());
}

}  // namespace harness
