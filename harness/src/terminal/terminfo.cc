// Compiled terminfo entries: the database search and the reader of the binary format.
//
// The format: a header of six little-endian 16-bit fields (magic, names size, boolean
// count, number count, string count, string table size), the names, the boolean bytes, an
// alignment byte, the numbers, the string offsets and the string table. Anything after the
// string table (ncurses' user-defined capabilities) is not read.
#include "terminal/terminfo.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/platform.h"
#include "terminal/terminfo_names.h"

namespace harness {
namespace {

// Read as a little-endian 16-bit word and compared exactly; any other value is refused with the
// value shown in octal.
constexpr std::uint16_t kMagicLegacy = 0432;     // 16-bit numbers
constexpr std::uint16_t kMagicExtended = 01036;  // 32-bit numbers
// Reads come in chunks of at most this many bytes, whatever the header declares; the sections are
// capped by 16-bit signed size fields anyway, so no single section exceeds 32767 bytes.
constexpr std::size_t kReadBufferSize = 8 * 1024;

// Thrown anywhere inside the reader or parser and caught only in parse_terminfo, which returns the
// carried error as the result.
struct ParseFailure {
  OsError error;
};

// Every format error becomes a custom "InvalidData" error carrying the given message; read and
// end-of-file errors are thrown separately by refill.
[[noreturn]] void fail_invalid(std::string message) {
  throw ParseFailure{OsError::custom("InvalidData", std::move(message))};
}

// Reads exact byte counts through a fixed buffer, so that a hostile "file" (a device, a
// FIFO) costs no more memory than a well-formed entry.
class BufferedReader {
 public:
  explicit BufferedReader(ByteSource& source) : source_(source) {}

  // Never returns short: it either fills all of `into` or throws from refill. For example, with 3
  // bytes buffered and 5 requested, it copies 3, refills, then copies the other 2.
  void read_exact(std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
      if (begin_ == end_) refill();
      // Takes the smaller of what is buffered and what is still needed, so a chunk larger than the
      // request stays buffered for the next call.
      const std::size_t take = std::min(end_ - begin_, into.size() - done);
      std::memcpy(into.data() + done, buffer_.data() + begin_, take);
      begin_ += take;
      done += take;
    }
  }

  std::uint8_t byte() {
    std::uint8_t value = 0;
    read_exact({&value, 1});
    return value;
  }
  std::uint16_t u16() {
    std::array<std::uint8_t, 2> b{};
    read_exact(b);
    // The low byte comes first. For example, bytes 0x1A 0x01 give 0x011A, which is kMagicLegacy
    // (0432).
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }
  std::uint32_t u32() {
    std::array<std::uint8_t, 4> b{};
    read_exact(b);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  }
  std::string bytes(std::size_t count) {
    std::string out(count, '\0');
    read_exact({reinterpret_cast<std::uint8_t*>(out.data()), count});
    return out;
  }

 private:
  // Only called once the buffer is empty. A zero-byte read counts as end of file, so a truncated
  // entry fails with "UnexpectedEof" instead of looping forever.
  void refill() {
    auto count = source_.read(buffer_);
    if (!count.ok()) throw ParseFailure{count.error()};
    if (count.value() == 0) throw ParseFailure{OsError::custom("UnexpectedEof", "end of file")};
    begin_ = 0;
    end_ = count.value();
  }

  ByteSource& source_;
  // Not zeroed: only bytes that a read filled are ever copied out.
  std::array<std::uint8_t, kReadBufferSize> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Hands out the front of the remaining span and shrinks it; once the span is used up it returns
  // 0, which the reader treats as end of file.
  Result<std::size_t> read(std::span<std::uint8_t> into) override {
    const std::size_t count = std::min(into.size(), bytes_.size());
    if (count != 0) std::memcpy(into.data(), bytes_.data(), count);
    bytes_ = bytes_.subspan(count);
    return count;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(platform::File file) : file_(std::move(file)) {}
  Result<std::size_t> read(std::span<std::uint8_t> into) override {
    // read_some may return fewer bytes than asked; BufferedReader keeps calling until its request
    // is met.
    return file_.read_some(into.data(), into.size());
  }

 private:
  platform::File file_;
};

// Rejects stray continuation bytes and lead bytes of 0xF8 and above (both reach the final else),
// truncated sequences, overlong forms, surrogates and code points above 0x10FFFF. For example, C0
// 80 decodes to 0, which is below 0x80, so it is refused.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t min = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, min = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, min = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    // Checks that the whole sequence fits before reading its continuation bytes, so indexing never
    // passes the end.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// A size field: -1 stands for 0, anything below is malformed.
std::size_t read_size_field(BufferedReader& in) {
  // The field is reinterpreted as signed, so 0xFFFF becomes -1 and a size can never exceed 32767.
  const auto value = static_cast<std::int16_t>(in.u16());
  if (value == -1) return 0;
  if (value < -1) fail_invalid("incompatible file: length fields must be  >= -1");
  return static_cast<std::size_t>(value);
}

// Used only to show a bad magic number in an error message; for example, 8 becomes "10".
std::string octal(std::uint32_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + (value & 7)));
    value >>= 3;
  } while (value != 0);
  return digits;
}

// When no bar remains, `bar - start` wraps to a huge count and substr takes the rest of the text.
// "a|b" gives {"a", "b"}, "a||b" keeps an empty middle name, and empty text gives one empty name.
std::vector<std::string> split_names(std::string_view text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = text.find('|', start);
    names.emplace_back(text.substr(start, bar - start));
    if (bar == std::string_view::npos) return names;
    start = bar + 1;
  }
}

// Reads the sections strictly in file order: header, names, booleans, alignment byte, numbers,
// string offsets, string table. Each capability's name comes from its index in the fixed name
// tables.
TermInfo parse_entry(BufferedReader& in) {
  const std::uint16_t magic = in.u16();
  if (magic != kMagicLegacy && magic != kMagicExtended) {
    fail_invalid("invalid magic number, found " + octal(magic));
  }
  const bool wide_numbers = magic == kMagicExtended;

  const std::size_t names_size = read_size_field(in);
  const std::size_t boolean_count = read_size_field(in);
  const std::size_t number_count = read_size_field(in);
  const std::size_t string_count = read_size_field(in);
  const std::size_t table_size = read_size_field(in);

  // The names size counts the terminating NUL: names_size - 1 bytes of text are read, then the NUL
  // byte is checked separately.
  if (names_size == 0) fail_invalid("incompatible file: names field must be at least 1 byte wide");
  // These limits keep every index i used below within kBooleanCapabilities, kNumberCapabilities
  // and kStringCapabilities.
  if (boolean_count > kBooleanCapabilityCount) {
    fail_invalid("incompatible file: more booleans than expected");
  }
  if (number_count > kNumberCapabilityCount) {
    fail_invalid("incompatible file: more numbers than expected");
  }
  if (string_count > kStringCapabilityCount) {
    fail_invalid("incompatible file: more string offsets than expected");
  }

  TermInfo info;
  const std::string names = in.bytes(names_size - 1);
  if (!is_valid_utf8(names)) fail_invalid("input not utf-8");
  info.names = split_names(names);
  if (in.byte() != 0) fail_invalid("incompatible file: missing null terminator for names section");

  for (std::size_t i = 0; i < boolean_count; ++i) {
    // Only the byte value 1 records a boolean as present; any other byte leaves the capability out
    // of the map.
    if (in.byte() == 1) info.booleans.emplace(kBooleanCapabilities[i].short_name, true);
  }
  // Numbers start on an even offset from the end of the header.
  if ((boolean_count + names_size) % 2 == 1) in.byte();

  for (std::size_t i = 0; i < number_count; ++i) {
    // Negative values mark a capability as absent (-1) or cancelled (-2); both formats
    // store them in the field's own width.
    const std::int64_t value = wide_numbers ? std::int64_t{static_cast<std::int32_t>(in.u32())}
                                            : std::int64_t{static_cast<std::int16_t>(in.u16())};
    // A negative value leaves the capability out, so number() reports it as missing.
    if (value >= 0) {
      info.numbers.emplace(kNumberCapabilities[i].short_name, static_cast<std::uint32_t>(value));
    }
  }

  // All offsets are read before the table, because the table follows them in the file as one block
  // of table_size bytes.
  std::vector<std::uint16_t> offsets(string_count);
  for (auto& offset : offsets) offset = in.u16();
  const std::string table = in.bytes(table_size);

  for (std::size_t i = 0; i < string_count; ++i) {
    const std::uint16_t offset = offsets[i];
    // 0xFFFF: absent; 0xFFFE: cancelled ("name@" in the source), which no reader may treat
    // as present.
    if (offset == 0xFFFF || offset == 0xFFFE) continue;
    // The stored string runs from its offset up to, but not including, the next NUL. For example,
    // a table starting "\x1b[0m\0" with offset 0 yields the 4 bytes before the NUL.
    if (offset >= table.size()) fail_invalid("invalid file: string offset past string_table");
    const std::size_t end = table.find('\0', offset);
    if (end == std::string::npos) fail_invalid("invalid file: missing NUL in string_table");
    info.strings.emplace(kStringCapabilities[i].short_name, table.substr(offset, end - offset));
  }
  return info;
}

// The first character of a UTF-8 name and its code point.
std::pair<std::string_view, std::uint32_t> first_character(std::string_view name) {
  // The name must be non-empty (find_terminfo_file checks this). The bytes are not validated: an
  // unrecognised lead byte stands alone as its own code.
  const auto lead = static_cast<unsigned char>(name[0]);
  std::size_t length = 1;
  std::uint32_t code = lead;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07;
  }
  // Limits the sequence length to the name's length, so a name cut off in the middle of a
  // character reads no past its end.
  length = std::min(length, name.size());
  for (std::size_t k = 1; k < length; ++k) {
    code = (code << 6) | (static_cast<unsigned char>(name[k]) & 0x3F);
  }
  return {name.substr(0, length), code};
}

// Gives the directory form used by some databases; for example, 'x' (0x78) becomes "78".
std::string lowercase_hex(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return digits;
}

// TERMINFO, when set, is always searched first. When set, TERMINFO_DIRS replaces the home
// directory and the fixed list entirely instead of adding to them.
std::vector<std::string> search_directories(const EnvLookup& env,
                                            const std::optional<std::string>& home) {
  std::vector<std::string> dirs;
  if (auto terminfo = env("TERMINFO")) dirs.push_back(*terminfo);
  if (auto list = env("TERMINFO_DIRS")) {
    // An empty entry stands for the system directory, as in ncurses. Windows lists use ';':
    // a ':' follows the drive letter of every absolute path there.
    const char separator = platform::path_list_separator();
    std::size_t start = 0;
    while (true) {
      // For example, "a::b" with ':' as the separator yields "a", "/usr/share/terminfo" and "b".
      // An empty TERMINFO_DIRS yields only the system directory.
      const std::size_t end = list->find(separator, start);
      const std::string entry = list->substr(start, end - start);
      dirs.push_back(entry.empty() ? "/usr/share/terminfo" : entry);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  } else {
    if (home) dirs.push_back(platform::join_path(*home, ".terminfo"));
    for (const char* dir :
         {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"}) {
      dirs.emplace_back(dir);
    }
  }
  return dirs;
}

}  // namespace

// The pointer refers into the map, so it stays valid only while this TermInfo lives and `strings`
// is not changed.
const std::string* TermInfo::string(const std::string& name) const {
  const auto found = strings.find(name);
  return found == strings.end() ? nullptr : &found->second;
}

std::optional<std::uint32_t> TermInfo::number(const std::string& name) const {
  const auto found = numbers.find(name);
  if (found == numbers.end()) return std::nullopt;
  return found->second;
}

// Each call builds its own reader, so buffered bytes never carry over between parses.
Result<TermInfo> parse_terminfo(ByteSource& source) {
  try {
    BufferedReader reader(source);
    return parse_entry(reader);
  } catch (ParseFailure& failure) {
    return std::move(failure.error);
  }
}

Result<TermInfo> parse_terminfo(std::span<const std::uint8_t> bytes) {
  SpanSource source(bytes);
  return parse_terminfo(source);
}

// Directories are tried in search order, and within each, the first-character subdirectory comes
// before the hex one (for example "x/xterm", then "78/xterm"). The first path that exists is
// returned, without any check that it can be read.
std::optional<std::string> find_terminfo_file(std::string_view name, const EnvLookup& env,
                                              const std::optional<std::string>& home) {
  if (name.empty()) return std::nullopt;
  const auto [first, code] = first_character(name);
  for (const std::string& dir : search_directories(env, home)) {
    // Directories that do not exist are skipped silently, so a missing default directory costs
    // only one check.
    if (!platform::path_exists(dir)) continue;
    for (const std::string& subdir : {std::string(first), lowercase_hex(code)}) {
      std::string candidate =
          platform::join_path(platform::join_path(dir, subdir), std::string(name));
      if (platform::path_exists(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

Result<TermInfo> load_terminfo_file(const std::string& path) {
  // An open failure is passed through unchanged, so the caller sees the OS error.
  Result<platform::File> file = platform::File::open_for_reading(path);
  if (!file.ok()) return file.error();
  FileSource source(std::move(file).value());
  return parse_terminfo(source);
}

Result<TermInfo> load_terminfo_from_env(const EnvLookup& env,
                                        const std::optional<std::string>& home) {
  // An unset TERM fails here. An empty TERM reaches find_terminfo_file, returns nullopt there and
  // is reported as "terminfo file not found".
  const auto term = env("TERM");
  if (!term) return OsError::custom("NotFound", "TERM environment variable not set");

  auto loaded = [&]() -> Result<TermInfo> {
    const auto path = find_terminfo_file(*term, env, home);
    if (!path) return OsError::custom("NotFound", "terminfo file not found");
    return load_terminfo_file(*path);
  }();
  // The built-in entry is used only when loading failed and MSYSCON holds exactly the value
  // compared here; any other failure is returned as it is.
  if (!loaded.ok() && env("MSYSCON") == std::optional<std::string>("mintty.exe")) {
    return builtin_cygwin_terminfo();
  }
  return loaded;
}

// A minimal 8-colour entry. For example, expanding setaf with parameter 1 gives "\x1b[31m".
TermInfo builtin_cygwin_terminfo() {
  TermInfo info;
  info.names = {"cygwin"};
  info.numbers = {{"colors", 8}};
  info.strings = {{"sgr0", "\x1b[0m"},
                  {"bold", "\x1b[1m"},
                  {"setaf", "\x1b[3%p1%dm"},
                  {"setab", "\x1b[4%p1%dm"}};
  return info;
}

}  // namespace harness
