// Command-line errors of kiv and the usage texts shown with them.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kiv {

// A command line that kiv cannot act on. Reported on standard error with the usage of the
// command concerned, and exit status 2.
class UsageError : public std::runtime_error {
 public:
  UsageError(std::string message, std::string usage)
      : std::runtime_error(std::move(message)), usage_(std::move(usage)) {}
  const std::string& usage() const { return usage_; }

 private:
  std::string usage_;
};

inline constexpr int kUsageExitCode = 2;

// The text printed for a usage error.
std::string usage_error_text(const UsageError& error);

// The help of `kiv live`, listing its subcommands.
std::string live_help();
std::string top_level_help();

// Checks that `args` holds exactly the positional arguments named in `names` (for example
// "<ID>"); throws a UsageError naming the missing or unexpected ones.
void expect_positionals(const std::vector<std::string>& args, const std::vector<std::string>& names,
                        const std::string& usage);

}  // namespace kiv
