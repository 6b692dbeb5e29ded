// Fuzzes the command line: any argument list and any values of the harness's variables must
// give options, the help text or one error, and never crash or hang.
//
// Input layout: fields separated by NUL bytes. The first byte of the first field selects
// which variables are set (bit i for kVariables[i]); each set variable takes the next field
// as its value; the remaining fields are the arguments, the first being the program path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace {

constexpr const char* kVariables[] = {
    "RUSTC_BOOTSTRAP",        "RUST_TEST_NOCAPTURE", "RUST_TEST_SHUFFLE",
    "RUST_TEST_SHUFFLE_SEED", "RUST_TEST_TIME_UNIT", "RUST_TEST_TIME_INTEGRATION",
    "RUST_TEST_TIME_DOCTEST",
};

std::vector<std::string> split_fields(std::string_view input) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start <= input.size()) {
    const std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) {
      fields.emplace_back(input.substr(start));
      break;
    }
    fields.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

void require(bool condition) {
  if (!condition) std::abort();
}

void check_options(const harness::RunOptions& options, std::size_t argument_count) {
  require(options.filters.size() + options.skip.size() <= argument_count);
  require(!options.test_threads || *options.test_threads > 0);
  require(options.run_tests || options.run_benchmarks);
  require(!options.shard || options.shard->index < options.shard->total);
  if (options.time) {
    for (const harness::TimeLimits& limits :
         {options.time->unit, options.time->integration, options.time->doctest}) {
      require(limits.warn <= limits.critical);
      require(limits.warn.count() >= 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> fields =
      split_fields(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t next = 1;
  std::map<std::string, std::string> variables;
  const unsigned selector = fields[0].empty() ? 0u : static_cast<unsigned char>(fields[0][0]);
  for (std::size_t i = 0; i < std::size(kVariables); ++i) {
    if ((selector & (1u << i)) != 0 && next < fields.size())
      variables[kVariables[i]] = fields[next++];
  }
  const std::vector<std::string> args(fields.begin() + static_cast<std::ptrdiff_t>(next),
                                      fields.end());
  int reads = 0;
  const harness::EnvLookup env = [&](const std::string& name) -> std::optional<std::string> {
    ++reads;
    auto it = variables.find(name);
    if (it == variables.end()) return std::nullopt;
    return it->second;
  };

  try {
    const harness::ParsedCommandLine parsed = harness::parse_options(args, env);
    if (const auto* options = std::get_if<harness::RunOptions>(&parsed)) {
      check_options(*options, args.size());
    } else if (const auto* help = std::get_if<harness::HelpRequested>(&parsed)) {
      require(help->text.starts_with("Usage: "));
      require(reads == 0);
    } else {
      require(!std::get<harness::OptionsError>(parsed).message.empty());
    }
  } catch (const harness::FatalError& fatal) {
    require(!fatal.message().empty());
    require(!variables.empty());
  }
  // Seven harness variables, plus the sharding protocol's two pairs of spellings and its
  // status file.
  require(reads <= 12);
  return 0;
}
