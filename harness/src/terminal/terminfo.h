// Terminal capability entries: finding a compiled terminfo file and reading it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harness/result.h"
#include "options.h"

namespace harness {

// A parsed capability entry, keyed by short capability names ("colors", "setaf", ...).
struct TermInfo {
  std::vector<std::string> names;
  std::map<std::string, bool> booleans;  // present capabilities only
  std::map<std::string, std::uint32_t> numbers;
  std::map<std::string, std::string> strings;  // raw bytes, not yet expanded

  const std::string* string(const std::string& name) const;
  std::optional<std::uint32_t> number(const std::string& name) const;
};

// Where compiled entries are read from: read up to `into.size()` bytes and return how many
// were read (0 at the end), or the error of the read.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual Result<std::size_t> read(std::span<std::uint8_t> into) = 0;
};

// Parses one compiled entry (legacy 16-bit or extended 32-bit numbers) from `source`,
// reading through an 8 KiB buffer. Malformed input yields an error, never a crash.
Result<TermInfo> parse_terminfo(ByteSource& source);
Result<TermInfo> parse_terminfo(std::span<const std::uint8_t> bytes);

// The file for terminal `name`, searching the directories that TERMINFO, TERMINFO_DIRS and
// the usual system locations name; `home` is the user's home directory when known.
std::optional<std::string> find_terminfo_file(std::string_view name, const EnvLookup& env,
                                              const std::optional<std::string>& home);

// Opens and parses one compiled entry file.
Result<TermInfo> load_terminfo_file(const std::string& path);

// The entry for the terminal named by TERM. Without a usable database entry, the built-in
// cygwin entry stands in when MSYSCON is "mintty.exe".
Result<TermInfo> load_terminfo_from_env(const EnvLookup& env,
                                        const std::optional<std::string>& home);

// The entry used for mintty when the database has none.
TermInfo builtin_cygwin_terminfo();

}  // namespace harness
