// Replays a fuzz target's seed corpus without a fuzzing engine: every file of each directory
// named on the command line is handed to LLVMFuzzerTestOneInput once, in name order. Linked
// with one target and the normal compiler, so the seeds run as regression tests in every build,
// sanitizers included; a target that aborts or trips a sanitizer ends the process.
//
// Each input sits in a heap block of exactly its size, as libFuzzer gives it, so that a read
// past its end is caught by AddressSanitizer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The regular files of `dir`, sorted by name; nothing when it cannot be listed.
std::vector<fs::path> corpus_files(const fs::path& dir, std::error_code& error) {
  std::vector<fs::path> files;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool replay(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  if (in.bad()) return false;
  // new[0] still gives a distinct pointer, never null, as libFuzzer's empty input has.
  const auto input = std::make_unique<std::uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), input.get());
  LLVMFuzzerTestOneInput(input.get(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    const std::vector<fs::path> files = corpus_files(argv[i], error);
    if (error) {
      std::fprintf(stderr, "cannot list %s: %s\n", argv[i], error.message().c_str());
      return 1;
    }
    // An empty corpus would pass while checking nothing.
    if (files.empty()) {
      std::fprintf(stderr, "no inputs in %s\n", argv[i]);
      return 1;
    }
    for (const fs::path& file : files) {
      std::printf("replaying %s\n", file.filename().string().c_str());
      std::fflush(stdout);  // the last name shown is the input that crashed
      if (!replay(file)) {
        std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
        return 1;
      }
    }
    const std::string count = std::to_string(files.size());
    std::printf("%s input%s of %s replayed\n", count.c_str(), files.size() == 1 ? "" : "s",
                argv[i]);
  }
  return 0;
}
