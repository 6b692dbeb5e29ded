// Reads compiled terminfo files with the harness's reader and prints what it found, one
// JSON line per file, for comparison with ncurses' own tools (test_terminfo_db.py). Byte
// strings are written in hexadecimal so that any byte survives the trip.
//
//   terminfo_dump < paths            one line per path: names, capabilities, expansions
//   terminfo_dump --truncations < paths
//                                    parses every proper prefix of each file and prints
//                                    one line per path with the outcome counts
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "terminal/parameterized.h"
#include "terminal/terminfo.h"

namespace {

using harness::TermInfo;

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

// Only ASCII messages and capability names reach here; quotes and backslashes are escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// The expansion as hex, or the error message prefixed with "!".
std::string expansion(const TermInfo& info, const std::string& name,
                      std::vector<std::int32_t> params) {
  const std::string* capability = info.string(name);
  if (capability == nullptr) return "null";
  auto expanded = harness::expand_parameterized(*capability, params);
  if (!expanded.ok()) return quoted("!" + expanded.error().message);
  return quoted(hex(expanded.value()));
}

void dump(const std::string& path) {
  auto parsed = harness::load_terminfo_file(path);
  std::cout << "{\"path\":" << quoted(hex(path));
  if (!parsed.ok()) {
    std::cout << ",\"error\":" << quoted(parsed.error().message()) << "}\n";
    return;
  }
  const TermInfo& info = parsed.value();
  std::string names;
  for (const std::string& name : info.names) names += (names.empty() ? "" : "|") + name;
  std::cout << ",\"names\":" << quoted(hex(names)) << ",\"booleans\":[";
  const char* separator = "";
  for (const auto& [name, present] : info.booleans) {
    std::cout << separator << quoted(name);
    separator = ",";
  }
  std::cout << "],\"numbers\":{";
  separator = "";
  for (const auto& [name, value] : info.numbers) {
    std::cout << separator << quoted(name) << ":" << value;
    separator = ",";
  }
  std::cout << "},\"strings\":{";
  separator = "";
  for (const auto& [name, value] : info.strings) {
    std::cout << separator << quoted(name) << ":" << quoted(hex(value));
    separator = ",";
  }
  std::cout << "},\"expanded\":{";
  for (int color : {1, 2, 3, 6}) {
    std::cout << "\"setaf " << color << "\":" << expansion(info, "setaf", {color}) << ",";
  }
  std::cout << "\"sgr0\":" << expansion(info, "sgr0", {}) << "}}\n";
}

// Every proper prefix must fail; counts how many failed with end of file and with anything
// else, and how many (wrongly) parsed.
void truncations(const std::string& path) {
  auto bytes = harness::platform::read_file(path);
  if (!bytes.ok()) {
    std::cout << "{\"path\":" << quoted(hex(path)) << ",\"error\":\"unreadable\"}\n";
    return;
  }
  const bool whole_ok = harness::parse_terminfo(bytes.value()).ok();
  std::size_t end_of_file = 0, other_error = 0, parsed = 0;
  for (std::size_t length = 0; length < bytes.value().size(); ++length) {
    auto result = harness::parse_terminfo(std::span(bytes.value().data(), length));
    if (result.ok()) {
      ++parsed;
    } else if (result.error().message() == "end of file") {
      ++end_of_file;
    } else {
      ++other_error;
    }
  }
  std::cout << "{\"path\":" << quoted(hex(path)) << ",\"size\":" << bytes.value().size()
            << ",\"whole_ok\":" << (whole_ok ? "true" : "false")
            << ",\"end_of_file\":" << end_of_file << ",\"other_error\":" << other_error
            << ",\"parsed\":" << parsed << "}\n";
}

}  // namespace

int main(int argc, char** argv) {
  const bool truncation_mode = argc > 1 && std::string(argv[1]) == "--truncations";
  std::string path;
  while (std::getline(std::cin, path)) {
    if (path.empty()) continue;
    if (truncation_mode) {
      truncations(path);
    } else {
      dump(path);
    }
  }
  return 0;
}
