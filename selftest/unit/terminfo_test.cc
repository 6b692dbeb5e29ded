// Compiled terminfo entries: the reader's results and errors, and the database search.
#include "terminal/terminfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace harness {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as compiled entries store 16-bit fields.
void put16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
// Four bytes, low byte first.
void put32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}
void put_text(Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// Writes a compiled entry the way tic lays it out; fields can be overridden to make it
// malformed.
struct EntryBuilder {
  // 0432 is the 16-bit number format. build() writes 32-bit numbers only when this is 01036.
  std::uint16_t magic = 0432;
  // Names separated by '|'; the parser splits them into separate names.
  std::string names = "test|test terminal";
  std::vector<std::uint8_t> booleans;
  std::vector<std::int32_t> numbers;
  std::vector<std::uint16_t> offsets;
  std::string table;
  // When set, the value goes into the header instead of the computed count, so the header can
  // disagree with the body.
  std::optional<std::int16_t> names_size, boolean_count, number_count, string_count, table_size;

  // Appends a string to the table and returns its offset.
  std::uint16_t add_string(std::string_view value) {
    // The offset is the table length before the append, cut to 16 bits. Each string is stored with
    // a closing NUL.
    const auto offset = static_cast<std::uint16_t>(table.size());
    table.append(value);
    table.push_back('\0');
    return offset;
  }
  void set_string(std::size_t index, std::string_view value) {
    // Gaps up to index are filled with 0xFFFF, which marks a string as absent.
    if (offsets.size() <= index) offsets.resize(index + 1, 0xFFFF);
    offsets[index] = add_string(value);
  }
  void set_number(std::size_t index, std::int32_t value) {
    // Gaps up to index are filled with -1, which marks a number as absent.
    if (numbers.size() <= index) numbers.resize(index + 1, -1);
    numbers[index] = value;
  }

  // Six 16-bit header fields: magic, names size with its NUL, boolean count, number count, string
  // count and table size. Then names with NUL and the boolean bytes, one pad byte to reach an even
  // offset, then the numbers, the offsets and the table. No extended section follows.
  Bytes build() const {
    Bytes out;
    const auto size_of_names = static_cast<std::int16_t>(names.size() + 1);
    put16(out, magic);
    put16(out, static_cast<std::uint16_t>(names_size.value_or(size_of_names)));
    put16(out, static_cast<std::uint16_t>(
                   boolean_count.value_or(static_cast<std::int16_t>(booleans.size()))));
    put16(out, static_cast<std::uint16_t>(
                   number_count.value_or(static_cast<std::int16_t>(numbers.size()))));
    put16(out, static_cast<std::uint16_t>(
                   string_count.value_or(static_cast<std::int16_t>(offsets.size()))));
    put16(out,
          static_cast<std::uint16_t>(table_size.value_or(static_cast<std::int16_t>(table.size()))));
    put_text(out, names);
    out.push_back(0);
    out.insert(out.end(), booleans.begin(), booleans.end());
    // The header is 12 bytes, so the numbers start on an even offset exactly when names + NUL +
    // booleans is even.
    if ((names.size() + 1 + booleans.size()) % 2 == 1) out.push_back(0);
    for (std::int32_t n : numbers) {
      if (magic == 01036) {
        put32(out, static_cast<std::uint32_t>(n));
      } else {
        put16(out, static_cast<std::uint16_t>(n));
      }
    }
    for (std::uint16_t offset : offsets) put16(out, offset);
    put_text(out, table);
    return out;
  }
};

// A typical colour entry: am, colors#8, sgr0, setaf, setab.
EntryBuilder colour_entry() {
  // The indices match the names the parser reports, as ReadsNamesCapabilitiesAndSkipsAbsentOnes
  // expects: 13 is colors, 39 is sgr0, 359 and 360 are setaf and setab. The entry has 14 numbers
  // and 361 offsets, most of them absent.
  EntryBuilder entry;
  entry.booleans = {0, 1};  // bw absent, am present
  entry.set_number(13, 8);
  entry.set_string(39, "\x1b[m");
  entry.set_string(359, "\x1b[3%p1%dm");
  entry.set_string(360, "\x1b[4%p1%dm");
  return entry;
}

// Returns the error message, or "(parsed)" when the entry parses.
std::string parse_error(const Bytes& bytes) {
  auto result = parse_terminfo(bytes);
  if (result.ok()) return "(parsed)";
  return result.error().message();
}

// Index 0 is cols and index 5 is clear. Absent (-1) and cancelled (-2) numbers, the cancelled
// offset 0xFFFE and a boolean byte other than 1 are all left out of the result. An empty string
// still counts as present.
TEST(ParseTerminfo, ReadsNamesCapabilitiesAndSkipsAbsentOnes) {
  EntryBuilder entry = colour_entry();
  entry.booleans.push_back(2);  // xsb: only the byte 1 marks a capability as present
  entry.set_number(0, 80);
  entry.set_number(1, -1);    // absent
  entry.set_number(2, -2);    // cancelled
  entry.set_string(5, "");    // clear, present and empty
  entry.offsets[6] = 0xFFFE;  // el, cancelled
  auto result = parse_terminfo(entry.build());
  ASSERT_TRUE(result.ok()) << result.error().describe();
  const TermInfo& info = result.value();
  EXPECT_EQ(info.names, (std::vector<std::string>{"test", "test terminal"}));
  EXPECT_EQ(info.booleans, (std::map<std::string, bool>{{"am", true}}));
  EXPECT_EQ(info.numbers, (std::map<std::string, std::uint32_t>{{"cols", 80}, {"colors", 8}}));
  EXPECT_EQ(info.strings, (std::map<std::string, std::string>{{"clear", ""},
                                                              {"sgr0", "\x1b[m"},
                                                              {"setaf", "\x1b[3%p1%dm"},
                                                              {"setab", "\x1b[4%p1%dm"}}));
}

// 0x1000000 needs more than 16 bits. 0xFFFF would read as -1 in the 16-bit format, but here it is
// an ordinary value.
TEST(ParseTerminfo, ExtendedFormatHasThirtyTwoBitNumbers) {
  EntryBuilder entry = colour_entry();
  entry.magic = 01036;
  entry.set_number(13, 0x1000000);
  entry.set_number(0, 0xFFFF);  // a real value in this format
  entry.set_number(1, -1);
  auto result = parse_terminfo(entry.build());
  ASSERT_TRUE(result.ok()) << result.error().describe();
  EXPECT_EQ(result.value().numbers,
            (std::map<std::string, std::uint32_t>{{"cols", 0xFFFF}, {"colors", 0x1000000}}));
}

// "ab" and "abc" give 3 and 4 name bytes with the NUL, and 0 to 3 booleans cover both parities, so
// padding is both needed and not needed. colors must still be read at the right offset.
TEST(ParseTerminfo, AlignsNumbersAfterAnOddNamesAndBooleansLength) {
  for (const std::string names : {"ab", "abc"}) {
    for (std::size_t booleans = 0; booleans < 4; ++booleans) {
      EntryBuilder entry = colour_entry();
      entry.names = names;
      entry.booleans.assign(booleans, 1);
      auto result = parse_terminfo(entry.build());
      ASSERT_TRUE(result.ok()) << names << " " << booleans << ": " << result.error().describe();
      EXPECT_EQ(result.value().number("colors"), 8u) << names << " " << booleans;
      EXPECT_EQ(result.value().booleans.size(), booleans);
    }
  }
}

// -1 is stored as 0xFFFF and read as zero items. The entry parses with no strings.
TEST(ParseTerminfo, MinusOneCountsMeanNone) {
  EntryBuilder entry;
  entry.boolean_count = -1;
  entry.number_count = -1;
  entry.string_count = -1;
  entry.table_size = -1;
  auto result = parse_terminfo(entry.build());
  ASSERT_TRUE(result.ok()) << result.error().describe();
  EXPECT_TRUE(result.value().strings.empty());
}

// A label for failure output, an entry with one defect, and its exact error message.
struct MalformedCase {
  const char* what;
  EntryBuilder entry;
  std::string message;
};

std::vector<MalformedCase> malformed_cases() {
  std::vector<MalformedCase> cases;
  // Each case starts from the valid colour entry and applies one change, so only that change can
  // cause the error.
  auto add = [&](const char* what, auto change, std::string message) {
    EntryBuilder entry = colour_entry();
    change(entry);
    cases.push_back({what, entry, std::move(message)});
  };
  add(
      "bad magic", [](EntryBuilder& e) { e.magic = 0x1234; }, "invalid magic number, found 11064");
  // Only -1 is accepted among negative lengths. The double space in the message is part of the
  // expected text.
  add(
      "names size -2", [](EntryBuilder& e) { e.names_size = -2; },
      "incompatible file: length fields must be  >= -1");
  add(
      "table size -32768", [](EntryBuilder& e) { e.table_size = -32768; },
      "incompatible file: length fields must be  >= -1");
  add(
      "names size 0", [](EntryBuilder& e) { e.names_size = 0; },
      "incompatible file: names field must be at least 1 byte wide");
  // These counts are above what the reader accepts, and it rejects them before reading on.
  add(
      "45 booleans", [](EntryBuilder& e) { e.boolean_count = 45; },
      "incompatible file: more booleans than expected");
  add(
      "40 numbers", [](EntryBuilder& e) { e.number_count = 40; },
      "incompatible file: more numbers than expected");
  add(
      "415 strings", [](EntryBuilder& e) { e.string_count = 415; },
      "incompatible file: more string offsets than expected");
  // Names must be valid UTF-8, and an overlong encoding is rejected as well.
  add(
      "names not UTF-8", [](EntryBuilder& e) { e.names = "bad\xff"; }, "input not utf-8");
  add(
      "overlong UTF-8", [](EntryBuilder& e) { e.names = "\xc0\xaf"; }, "input not utf-8");
  // With a names size of 3, the third name byte is 's', not NUL.
  add(
      "names not terminated", [](EntryBuilder& e) { e.names_size = 3; },
      "incompatible file: missing null terminator for names section");
  // Dropping the last byte removes setab's closing NUL.
  add(
      "string without NUL", [](EntryBuilder& e) { e.table.pop_back(); },
      "invalid file: missing NUL in string_table");
  // An offset equal to the table size points just past the end. 0x8000 is negative as a 16-bit
  // field and fails the same way.
  add(
      "offset past table",
      [](EntryBuilder& e) { e.offsets[39] = static_cast<std::uint16_t>(e.table.size()); },
      "invalid file: string offset past string_table");
  add(
      "negative offset", [](EntryBuilder& e) { e.offsets[39] = 0x8000; },
      "invalid file: string offset past string_table");
  // The header promises a table longer than the bytes that follow.
  add(
      "table larger than file", [](EntryBuilder& e) { e.table_size = 30000; }, "end of file");
  return cases;
}

TEST(ParseTerminfo, MalformedEntriesFailWithTheirMessage) {
  for (const MalformedCase& c : malformed_cases()) {
    EXPECT_EQ(parse_error(c.entry.build()), c.message) << c.what;
  }
}

// One byte cannot even hold the magic, and the error kind is UnexpectedEof. An empty input gives
// the same message.
TEST(ParseTerminfo, EndOfFileIsAnUnexpectedEofError) {
  auto result = parse_terminfo(Bytes{0x1A});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().describe(), "Custom { kind: UnexpectedEof, error: \"end of file\" }");
  EXPECT_EQ(parse_terminfo(Bytes{}).error().message(), "end of file");
}

// Where the string table ends: everything up to here is read, nothing after.
std::size_t end_of_string_table(const Bytes& entry) {
  // Header field i, read little-endian.
  auto field = [&](std::size_t i) {
    return static_cast<std::size_t>(entry[2 * i] | (entry[2 * i + 1] << 8));
  };
  const std::size_t number_width = field(0) == 01036 ? 4 : 2;
  // For the colour entry: 12 + 19 name bytes + 2 booleans = 33, padded to 34. Then 28 for 14
  // numbers, 722 for 361 offsets and 24 bytes of table, 808 in all. That is the whole built entry.
  std::size_t end = 12 + field(1) + field(2);
  end += end % 2;
  return end + number_width * field(3) + 2 * field(4) + field(5);
}

// Every prefix of an entry that stops before the end of its string table fails with end of
// file; the extended section that ncurses appends after the table is never needed.
void expect_every_truncation_fails_cleanly(const Bytes& entry) {
  // Prefixes shorter than the table end must fail with end of file. Longer prefixes, which cut
  // only the extended section after the table, must parse.
  const std::size_t needed = end_of_string_table(entry);
  ASSERT_LE(needed, entry.size());
  for (std::size_t length = 0; length < entry.size(); ++length) {
    const Bytes prefix(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(length));
    auto result = parse_terminfo(prefix);
    if (length < needed) {
      ASSERT_FALSE(result.ok()) << "prefix of " << length << " bytes parsed";
      EXPECT_EQ(result.error().message(), "end of file") << length;
    } else {
      EXPECT_TRUE(result.ok()) << length << ": " << result.error().describe();
    }
  }
}

TEST(ParseTerminfo, EveryTruncationOfABuiltEntryFailsWithEndOfFile) {
  expect_every_truncation_fails_cleanly(colour_entry().build());
}

TEST(ParseTerminfo, EveryTruncationOfAnInstalledEntryFailsWithEndOfFile) {
  // Installed entries are used when present; the test is skipped when neither file can be read.
  bool any = false;
  for (const char* path :
       {"/lib/terminfo/x/xterm-256color", "/usr/share/terminfo/x/xterm-direct"}) {
    auto bytes = platform::read_file(path);
    if (!bytes.ok()) continue;
    any = true;
    SCOPED_TRACE(path);
    ASSERT_TRUE(parse_terminfo(bytes.value()).ok());
    expect_every_truncation_fails_cleanly(bytes.value());
  }
  if (!any) GTEST_SKIP() << "no installed xterm entries (ncurses-base / ncurses-term)";
}

// Hands out one byte per read, so entries cross every buffer boundary.
class TrickleSource final : public ByteSource {
 public:
  // Each read hands out at most one byte, and a return of 0 signals the end.
  explicit TrickleSource(Bytes bytes) : bytes_(std::move(bytes)) {}
  Result<std::size_t> read(std::span<std::uint8_t> into) override {
    // An empty span also returns 0, which a caller cannot tell apart from the end of the input.
    if (pos_ == bytes_.size() || into.empty()) return std::size_t{0};
    into[0] = bytes_[pos_++];
    return std::size_t{1};
  }

 private:
  Bytes bytes_;
  std::size_t pos_ = 0;
};

class FailingSource final : public ByteSource {
 public:
  // Every read fails with error code 5, which must reach the result unchanged.
  Result<std::size_t> read(std::span<std::uint8_t>) override { return OsError(5); }
};

TEST(ParseTerminfo, ShortReadsGiveTheSameEntry) {
  EntryBuilder entry = colour_entry();
  // A 9000-byte string with no offset pointing at it, added so the table spans several reads.
  entry.table.append(9000, 'x');  // a table larger than the read buffer
  entry.table.push_back('\0');
  const Bytes bytes = entry.build();
  TrickleSource trickle(bytes);
  auto trickled = parse_terminfo(trickle);
  auto whole = parse_terminfo(bytes);
  ASSERT_TRUE(trickled.ok()) << trickled.error().describe();
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(trickled.value().strings, whole.value().strings);
}

TEST(ParseTerminfo, ReadErrorsPropagate) {
  FailingSource source;
  auto result = parse_terminfo(source);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), 5);
}

// ---- Database search ------------------------------------------------------------------

class TerminfoDatabase : public testing::Test {
 protected:
  // Each test gets its own new temporary root, removed after the test.
  void SetUp() override {
    auto dir = platform::create_unique_dir(platform::temp_dir(), "terminfo-test-", 10);
    ASSERT_TRUE(dir.ok());
    root_ = dir.value();
  }
  void TearDown() override { platform::remove_tree(root_); }

  // Writes `bytes` at root/relative, creating directories.
  std::string put(const std::string& relative, const Bytes& bytes) {
    // Creates the parent directory, everything before the last '/', and then the file, and returns
    // the file's platform path.
    const std::string path = dir(relative);
    EXPECT_TRUE(platform::create_dir_all(dir(relative.substr(0, relative.rfind('/')))).ok());
    EXPECT_TRUE(platform::write_file(path, std::string(bytes.begin(), bytes.end())).ok());
    return path;
  }
  // root/relative with the platform's separators, as the search joins the paths it finds.
  std::string dir(const std::string& relative) const {
    // Joins each '/'-separated part with join_path. When no '/' is left, substr clamps the length
    // and takes the rest of the string.
    std::string path = root_;
    std::size_t start = 0;
    while (true) {
      const std::size_t slash = relative.find('/', start);
      path = platform::join_path(path, relative.substr(start, slash - start));
      if (slash == std::string::npos) return path;
      start = slash + 1;
    }
  }
  // A TERMINFO_DIRS value in the platform's own form.
  static std::string dir_list(const std::vector<std::string>& dirs) {
    // Joins the paths with the platform's separator, as TERMINFO_DIRS expects.
    std::string list;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      if (i > 0) list += platform::path_list_separator();
      list += dirs[i];
    }
    return list;
  }

  EnvLookup env(std::map<std::string, std::string> vars) const {
    return [vars](const std::string& name) -> std::optional<std::string> {
      const auto found = vars.find(name);
      if (found == vars.end()) return std::nullopt;
      return found->second;
    };
  }

  std::string root_;
  // The same valid colour entry is written wherever a test needs a readable file.
  const Bytes entry_ = colour_entry().build();
};

// TERMINFO is searched before TERMINFO_DIRS, and TERMINFO_DIRS is searched left to right, skipping
// the missing directory. Reversing the list finds b's copy first. An unknown name gives no path.
TEST_F(TerminfoDatabase, TerminfoComesBeforeTerminfoDirsWhichAreSearchedInOrder) {
  const std::string in_a = put("a/z/zterm", entry_);
  const std::string in_b = put("b/z/zterm", entry_);
  const std::string only_b = put("b/z/zonly", entry_);
  const auto vars =
      env({{"TERMINFO", dir("a")}, {"TERMINFO_DIRS", dir_list({dir("missing"), dir("b")})}});
  EXPECT_EQ(find_terminfo_file("zterm", vars, std::nullopt), in_a);
  EXPECT_EQ(find_terminfo_file("zonly", vars, std::nullopt), only_b);
  EXPECT_EQ(find_terminfo_file("zterm", env({{"TERMINFO_DIRS", dir_list({dir("b"), dir("a")})}}),
                               std::nullopt),
            in_b);
  EXPECT_EQ(find_terminfo_file("nothere", vars, std::nullopt), std::nullopt);
}

// Joining the two paths with the other platform's separator leaves one path that does not exist,
// so nothing is found.
TEST_F(TerminfoDatabase, TerminfoDirsIsSplitAtThePlatformsListSeparatorOnly) {
  const std::string in_b = put("b/z/zterm", entry_);
#ifdef _WIN32
  EXPECT_EQ(platform::path_list_separator(), ';');
  // Every absolute path has a ':' after its drive letter: it belongs to the entry.
  const std::string other_separator = ":";
#else
  EXPECT_EQ(platform::path_list_separator(), ':');
  const std::string other_separator = ";";
#endif
  EXPECT_EQ(find_terminfo_file("zterm", env({{"TERMINFO_DIRS", dir_list({dir("x"), dir("b")})}}),
                               std::nullopt),
            in_b);
  EXPECT_EQ(
      find_terminfo_file("zterm", env({{"TERMINFO_DIRS", dir("x") + other_separator + dir("b")}}),
                         std::nullopt),
      std::nullopt);
}

// With only the hex directory, 7a for 'z', the entry is found there. Once a letter directory also
// exists, it wins.
TEST_F(TerminfoDatabase, FirstCharacterDirectoryBeforeHexDirectory) {
  const std::string hex = put("d/7a/zterm", entry_);
  const auto vars = env({{"TERMINFO", dir("d")}});
  EXPECT_EQ(find_terminfo_file("zterm", vars, std::nullopt), hex);
  const std::string letter = put("d/z/zterm", entry_);
  EXPECT_EQ(find_terminfo_file("zterm", vars, std::nullopt), letter);
  // A non-ASCII first character: its UTF-8 bytes, then its code point in hex.
  const std::string accented = put("d/e9/\xc3\xa9term", entry_);
  EXPECT_EQ(find_terminfo_file("\xc3\xa9term", vars, std::nullopt), accented);
}

// An empty name finds nothing even though the directory holds entries.
TEST_F(TerminfoDatabase, EmptyNameIsNeverFound) {
  put("d/z/zterm", entry_);
  EXPECT_EQ(find_terminfo_file("", env({{"TERMINFO", dir("d")}}), std::nullopt), std::nullopt);
}

// root_ stands in for the home directory. Its .terminfo is searched only when TERMINFO_DIRS is
// unset.
TEST_F(TerminfoDatabase, HomeTerminfoIsSearchedWhenTerminfoDirsIsUnset) {
  const std::string in_home = put(".terminfo/z/zz-terminal-test-only", entry_);
  EXPECT_EQ(find_terminfo_file("zz-terminal-test-only", env({}), root_), in_home);
  EXPECT_EQ(find_terminfo_file("zz-terminal-test-only", env({{"TERMINFO_DIRS", dir("x")}}), root_),
            std::nullopt);
}

// An empty item in TERMINFO_DIRS means /usr/share/terminfo. Without one, that directory is not
// searched when TERMINFO_DIRS is set. The test is skipped when the system entry is not installed.
TEST_F(TerminfoDatabase, EmptyTerminfoDirsEntryStandsForTheSystemDirectory) {
  const std::string system = "/usr/share/terminfo/v/vt100";
  if (!platform::path_exists(system)) GTEST_SKIP() << system << " is not installed";
  EXPECT_EQ(
      find_terminfo_file("vt100", env({{"TERMINFO_DIRS", dir_list({dir("x"), ""})}}), std::nullopt),
      platform::join_path(platform::join_path("/usr/share/terminfo", "v"), "vt100"));
  EXPECT_EQ(find_terminfo_file("vt100", env({{"TERMINFO_DIRS", dir("x")}}), std::nullopt),
            std::nullopt);
}

// A found entry is parsed. An unknown name gives NotFound. The bytes 1, 2 read as magic 0x0201 =
// 513, which is 1001 in octal.
TEST_F(TerminfoDatabase, LoadFromEnvironment) {
  put("d/z/zterm", entry_);
  put("d/b/broken", Bytes{1, 2, 3});
  const std::string d = dir("d");

  auto found = load_terminfo_from_env(env({{"TERM", "zterm"}, {"TERMINFO_DIRS", d}}), std::nullopt);
  ASSERT_TRUE(found.ok()) << found.error().describe();
  EXPECT_EQ(found.value().names.front(), "test");

  auto missing =
      load_terminfo_from_env(env({{"TERM", "nothere"}, {"TERMINFO_DIRS", d}}), std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().describe(),
            "Custom { kind: NotFound, error: \"terminfo file not found\" }");

  auto broken =
      load_terminfo_from_env(env({{"TERM", "broken"}, {"TERMINFO_DIRS", d}}), std::nullopt);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message(), "invalid magic number, found 1001");
}

// The built-in "cygwin" entry replaces a lookup that fails, whether the file is not found or does
// not parse, but only when MSYSCON is exactly "mintty.exe". A successful lookup, another MSYSCON
// value or a missing TERM gives no fallback.
TEST_F(TerminfoDatabase, MinttyFallsBackToTheBuiltInEntryOnlyWhenTheLookupFails) {
  put("d/z/zterm", entry_);
  put("d/b/broken", Bytes{1, 2, 3});
  const std::string d = dir("d");
  auto names_of = [&](std::map<std::string, std::string> vars) -> std::string {
    vars.emplace("TERMINFO_DIRS", d);
    auto result = load_terminfo_from_env(env(vars), std::nullopt);
    return result.ok() ? result.value().names.front() : "error";
  };
  EXPECT_EQ(names_of({{"TERM", "nothere"}, {"MSYSCON", "mintty.exe"}}), "cygwin");
  EXPECT_EQ(names_of({{"TERM", "broken"}, {"MSYSCON", "mintty.exe"}}), "cygwin");
  EXPECT_EQ(names_of({{"TERM", "zterm"}, {"MSYSCON", "mintty.exe"}}), "test");
  EXPECT_EQ(names_of({{"TERM", "nothere"}, {"MSYSCON", "mintty"}}), "error");
  EXPECT_EQ(names_of({{"MSYSCON", "mintty.exe"}}), "error");  // no TERM: no fallback
}

// The built-in entry has exactly one name, no booleans, 8 colours and these four strings.
TEST(BuiltinCygwinEntry, HasExactlyTheMinttyCapabilities) {
  const TermInfo info = builtin_cygwin_terminfo();
  EXPECT_EQ(info.names, std::vector<std::string>{"cygwin"});
  EXPECT_TRUE(info.booleans.empty());
  EXPECT_EQ(info.numbers, (std::map<std::string, std::uint32_t>{{"colors", 8}}));
  EXPECT_EQ(info.strings, (std::map<std::string, std::string>{{"sgr0", "\x1b[0m"},
                                                              {"bold", "\x1b[1m"},
                                                              {"setaf", "\x1b[3%p1%dm"},
                                                              {"setab", "\x1b[4%p1%dm"}}));
}

}  // namespace
}  // namespace harness
