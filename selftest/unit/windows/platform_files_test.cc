// The Windows platform layer's files and directories against the real system (or wine):
// paths, whole-file reads and writes, File, unique directories, the temporary directory and
// tree removal through links, read-only entries and deep trees.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/internal.h"
#include "windows/scratch_dir.h"

namespace harness::platform {
namespace {

// Tests the Windows file layer against the file system: join_path's rules, byte-exact whole-file
// reads and writes, piecewise reads and writes through File, directory creation, touch and
// replace, unique and temporary directories, and remove_tree. Each test makes its own Scratch and
// sets up what the layer cannot make with raw Win32 calls: a junction written as reparse data,
// symbolic links, back-dated times, read-only and hidden attributes, and a tree built through
// extended-length paths. The remove_tree tests place files outside the tree behind links, then
// check that removing the tree left them alone.
std::string text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// This file's scratch directories.
struct Scratch : testing::Scratch {
  Scratch() : testing::Scratch("platform_files_test.", Removal::Checked) {}
};

// GetFullPathNameW makes the path absolute against the current directory and turns forward slashes
// into backslashes. The buffer is cut to the length returned, so a failure, which returns 0, gives
// an empty string.
std::wstring full_path(const std::string& path) {
  const std::wstring wide = to_wide(path);
  std::wstring full(32768, L'\0');
  const DWORD length =
      ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(length);
  return full;
}

// INVALID_FILE_ATTRIBUTES for a path that does not exist, which tests use to check that a link
// itself is gone.
DWORD attributes(const std::string& path) {
  return ::GetFileAttributesW(to_wide(path).c_str());
}

// Reads the attributes of the entry itself, so this is true for a junction or a symbolic link.
bool is_reparse_point(const std::string& path) {
  const DWORD found = attributes(path);
  return found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A junction at `link` (a new directory) to the absolute directory `target`: what
// `mklink /J` makes, and what needs no privilege.
std::optional<DWORD> make_junction(const std::string& link, const std::string& target) {
  // Returns the Win32 error of whichever step failed, or nullopt once the junction exists.
  if (!::CreateDirectoryW(to_wide(link).c_str(), nullptr)) return ::GetLastError();
  // FILE_FLAG_OPEN_REPARSE_POINT opens the new directory itself, and FILE_FLAG_BACKUP_SEMANTICS is
  // needed to open a directory at all.
  const HANDLE handle =
      ::CreateFileW(to_wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  const std::wstring print_name = full_path(target);
  const std::wstring substitute_name = L"\\??\\" + print_name;
  // The mount-point layout: tag, data length, reserved, then four offsets and lengths in
  // bytes into the path buffer, which holds both names with their terminators.
  const std::size_t substitute_bytes = substitute_name.size() * sizeof(wchar_t);
  const std::size_t print_bytes = print_name.size() * sizeof(wchar_t);
  const std::size_t path_bytes = substitute_bytes + print_bytes + 2 * sizeof(wchar_t);
  // An 8-byte header (tag, data length, reserved), then four 16-bit offsets and lengths, then the
  // path buffer: 44 bytes in the example. The vector starts zeroed, which supplies both
  // terminators and the reserved field.
  std::vector<unsigned char> buffer(8 + 8 + path_bytes);
  auto put16 = [&](std::size_t offset, std::size_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(buffer.data() + offset, &v, sizeof v);
  };
  const auto tag = static_cast<std::uint32_t>(IO_REPARSE_TAG_MOUNT_POINT);
  std::memcpy(buffer.data(), &tag, sizeof tag);
  // The data length counts everything after the 8-byte header: 36 in the example.
  put16(4, 8 + path_bytes);
  put16(8, 0);
  put16(10, substitute_bytes);
  // The print name starts after the substitute name and its terminator.
  put16(12, substitute_bytes + sizeof(wchar_t));
  put16(14, print_bytes);
  std::memcpy(buffer.data() + 16, substitute_name.data(), substitute_bytes);
  std::memcpy(buffer.data() + 16 + substitute_bytes + sizeof(wchar_t), print_name.data(),
              print_bytes);
  DWORD returned = 0;
  const BOOL set =
      ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  // The error is read before CloseHandle can overwrite it.
  const DWORD error = ::GetLastError();
  ::CloseHandle(handle);
  // A failed junction leaves an empty directory, which is removed so the link's path is free
  // again.
  if (!set) {
    ::RemoveDirectoryW(to_wide(link).c_str());
    return error;
  }
  return std::nullopt;
}

// A symbolic link, or why none could be made: unprivileged creation needs developer mode
// on Windows, and wine's CreateSymbolicLinkW reports success without making anything.
std::optional<std::string> make_symlink(const std::string& link, const std::string& target,
                                        bool directory) {
  const DWORD flags =
      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  if (!::CreateSymbolicLinkW(to_wide(link).c_str(), to_wide(target).c_str(), flags)) {
    return last_os_error().describe();
  }
  // A call that reports success must also leave an entry that shows as a reparse point.
  if (!is_reparse_point(link)) return "CreateSymbolicLinkW succeeded but made no link";
  return std::nullopt;
}

// The cases fix the rules. The name is appended unchanged after one backslash, with none added
// when the base already ends in a separator or is empty. A rooted name, a drive path or a
// drive-relative name such as d:relative replaces the base, while 1:not-a-drive has no drive
// letter and is appended.
TEST(WindowsJoinPath, AppendsTheNameUnchangedWithABackslash) {
  struct Case {
    const char* base;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"root", "tests/golden/live", "root\\tests/golden/live"},
      {"C:\\project", "tests/golden/live", "C:\\project\\tests/golden/live"},
      {"C:\\project\\", "file", "C:\\project\\file"},
      {"C:/project/", "file", "C:/project/file"},
      {"C:\\", "file", "C:\\file"},
      {"dir", "sub\\file.txt", "dir\\sub\\file.txt"},
      {"dir", "\\rooted", "\\rooted"},
      {"dir", "/rooted", "/rooted"},
      {"dir", "D:\\other", "D:\\other"},
      {"dir", "d:relative", "d:relative"},
      {"dir", "1:not-a-drive", "dir\\1:not-a-drive"},
      {"", "name", "name"},
      {"dir", "", "dir\\"},
      {"\\\\server\\share", "file", "\\\\server\\share\\file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(join_path(c.base, c.name), c.joined) << c.base << " + " << c.name;
  }
}

TEST(WindowsFiles, WriteAndReadKeepEveryByte) {
  Scratch scratch;
  const std::string path = scratch.at("bytes.bin");
  // Line ends of both kinds, a NUL and the byte that text mode would take for the end.
  const std::string bytes("a\nb\r\nc\rd\0e\x1a f\xff", 16);
  ASSERT_TRUE(write_file(path, bytes).ok());
  auto read = read_file(path);
  ASSERT_TRUE(read.ok()) << read.error().describe();
  EXPECT_EQ(text(read.value()), bytes);

  // Truncates an existing file.
  ASSERT_TRUE(write_file(path, "xy").ok());
  EXPECT_EQ(text(read_file(path).value()), "xy");
  ASSERT_TRUE(write_file(path, "").ok());
  EXPECT_TRUE(read_file(path).value().empty());
}

TEST(WindowsFiles, LargeFileRoundTrip) {
  Scratch scratch;
  // The length is odd, so it is not a multiple of any power-of-two chunk size and the last chunk
  // of any such split is partial.
  std::string bytes(300 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  ASSERT_TRUE(write_file(scratch.at("large"), bytes).ok());
  EXPECT_EQ(text(read_file(scratch.at("large")).value()), bytes);
}

// A missing file and a file in a missing directory both give the kind NotFound, when reading and
// when writing, and opening for reading fails too.
TEST(WindowsFiles, MissingFilesAreNotFound) {
  Scratch scratch;
  auto read = read_file(scratch.at("missing"));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind_name(), "NotFound");
  EXPECT_EQ(read.error().code(), ERROR_FILE_NOT_FOUND);
  auto in_missing_dir = read_file(scratch.at("missing\\file"));
  ASSERT_FALSE(in_missing_dir.ok());
  EXPECT_EQ(in_missing_dir.error().kind_name(), "NotFound");
  auto write = write_file(scratch.at("missing\\file"), "x");
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.error().kind_name(), "NotFound");
  EXPECT_FALSE(File::open_for_reading(scratch.at("missing")).ok());
}

TEST(WindowsFiles, ExistsAndIsDirectory) {
  Scratch scratch;
  ASSERT_TRUE(write_file(scratch.at("file"), "x").ok());
  EXPECT_TRUE(path_exists(scratch.path()));
  EXPECT_TRUE(is_directory(scratch.path()));
  EXPECT_TRUE(path_exists(scratch.at("file")));
  EXPECT_FALSE(is_directory(scratch.at("file")));
  EXPECT_FALSE(path_exists(scratch.at("missing")));
  EXPECT_FALSE(is_directory(scratch.at("missing")));
}

TEST(WindowsFiles, CreateDirAllTakesBothSeparators) {
  Scratch scratch;
  const std::string nested = scratch.path() + "\\a/b\\c/d";
  ASSERT_TRUE(create_dir_all(nested).ok());
  EXPECT_TRUE(is_directory(scratch.at("a\\b\\c\\d")));
  // Existing directories, and a trailing separator, are fine.
  EXPECT_TRUE(create_dir_all(nested).ok());
  EXPECT_TRUE(create_dir_all(scratch.path() + "\\a\\b\\").ok());
  EXPECT_TRUE(create_dir_all(scratch.path()).ok());
  // A drive root and an extended-length path: the prefix is never created.
  const std::string drive_root = to_utf8(full_path(scratch.path()).substr(0, 3));
  EXPECT_TRUE(create_dir_all(drive_root).ok()) << drive_root;
  const std::string extended = "\\\\?\\" + to_utf8(full_path(scratch.at("x\\y")));
  auto made = create_dir_all(extended);
  EXPECT_TRUE(made.ok()) << made.error().describe();
  EXPECT_TRUE(is_directory(scratch.at("x\\y")));
}

// Twenty names of about 31 characters each take the path well past MAX_PATH (260). Creating,
// writing, reading and touching must all still work there.
TEST(WindowsFiles, CreateDirAllBeyondMaxPath) {
  Scratch scratch;
  std::string deep = scratch.path();
  for (int i = 0; i < 20; ++i) deep += "\\a-rather-long-directory-name-" + std::to_string(i);
  ASSERT_GT(deep.size(), static_cast<std::size_t>(MAX_PATH));
  auto made = create_dir_all(deep);
  ASSERT_TRUE(made.ok()) << made.error().describe();
  EXPECT_TRUE(is_directory(deep));
  const std::string file = join_path(deep, "file.txt");
  ASSERT_TRUE(write_file(file, "deep").ok());
  EXPECT_EQ(text(read_file(file).value()), "deep");
  EXPECT_TRUE(touch_file(file).ok());
}

// Creating through a file fails, and asking for the file's own path gives AlreadyExists rather
// than success.
TEST(WindowsFiles, CreateDirAllFailsThroughAFile) {
  Scratch scratch;
  ASSERT_TRUE(write_file(scratch.at("file"), "x").ok());
  EXPECT_FALSE(create_dir_all(scratch.at("file\\sub")).ok());
  auto over_file = create_dir_all(scratch.at("file"));
  ASSERT_FALSE(over_file.ok());
  EXPECT_EQ(over_file.error().kind_name(), "AlreadyExists");
}

TEST(WindowsFiles, TouchCreatesOrUpdatesTheModificationTime) {
  Scratch scratch;
  const std::string path = scratch.at("touched");
  ASSERT_TRUE(touch_file(path).ok());
  EXPECT_TRUE(path_exists(path));
  EXPECT_TRUE(read_file(path).value().empty());

  ASSERT_TRUE(write_file(path, "kept").ok());
  // Back-date the file by a day, then touch it.
  const HANDLE handle = ::CreateFileW(to_wide(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER old_time;
  old_time.LowPart = now.dwLowDateTime;
  old_time.HighPart = now.dwHighDateTime;
  // A FILETIME counts 100-nanosecond ticks, so one day is 24 * 3600 * 10,000,000 of them.
  old_time.QuadPart -= 24ull * 3600 * 10'000'000;
  const FILETIME old_file_time{old_time.LowPart, old_time.HighPart};
  ASSERT_TRUE(::SetFileTime(handle, nullptr, nullptr, &old_file_time));
  ::CloseHandle(handle);

  ASSERT_TRUE(touch_file(path).ok());
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(::GetFileAttributesExW(to_wide(path).c_str(), GetFileExInfoStandard, &data));
  ULARGE_INTEGER touched;
  touched.LowPart = data.ftLastWriteTime.dwLowDateTime;
  touched.HighPart = data.ftLastWriteTime.dwHighDateTime;
  // After touch the time must be more than 23 hours later than the back-dated one, which leaves an
  // hour for clock differences, and the content must be kept.
  EXPECT_GT(touched.QuadPart, old_time.QuadPart + 23ull * 3600 * 10'000'000);
  EXPECT_EQ(text(read_file(path).value()), "kept");
}

TEST(WindowsFiles, ReplaceFileReplacesTheTarget) {
  Scratch scratch;
  ASSERT_TRUE(write_file(scratch.at("new"), "new content").ok());
  ASSERT_TRUE(write_file(scratch.at("target"), "old content").ok());
  // replace_file(from, to) must leave the new content at the target and remove the source.
  auto replaced = replace_file(scratch.at("new"), scratch.at("target"));
  ASSERT_TRUE(replaced.ok()) << replaced.error().describe();
  EXPECT_FALSE(path_exists(scratch.at("new")));
  EXPECT_EQ(text(read_file(scratch.at("target")).value()), "new content");

  // A file we hold open may still be renamed: our handles share deletion.
  ASSERT_TRUE(write_file(scratch.at("held"), "held").ok());
  auto held = File::open_for_reading(scratch.at("held"));
  ASSERT_TRUE(held.ok());
  replaced = replace_file(scratch.at("held"), scratch.at("target"));
  ASSERT_TRUE(replaced.ok()) << replaced.error().describe();
  EXPECT_EQ(text(read_file(scratch.at("target")).value()), "held");

  // A missing source fails with NotFound.
  auto missing = replace_file(scratch.at("missing"), scratch.at("target"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind_name(), "NotFound");
}

// The File is moved by construction and then by assignment between the two writes, so both writes
// must reach the same file. Reading back in 4-byte pieces until read_some gives 0 must rebuild
// every byte.
TEST(WindowsFile, WritesThenReadsInPieces) {
  Scratch scratch;
  const std::string path = scratch.at("file.bin");
  const std::string bytes("line\r\nline\n\0\x1a\xfe end", 19);
  {
    auto file = File::create_for_writing(path);
    ASSERT_TRUE(file.ok()) << file.error().describe();
    File moved(std::move(file).value());
    ASSERT_TRUE(moved.write_all(bytes.substr(0, 5)).ok());
    File assigned = std::move(moved);
    ASSERT_TRUE(assigned.write_all(bytes.substr(5)).ok());
  }
  auto file = File::open_for_reading(path);
  ASSERT_TRUE(file.ok()) << file.error().describe();
  std::string got;
  std::uint8_t piece[4];
  for (;;) {
    auto n = file.value().read_some(piece, sizeof piece);
    ASSERT_TRUE(n.ok()) << n.error().describe();
    // 0 bytes read marks the end of the file.
    if (n.value() == 0) break;
    got.append(reinterpret_cast<const char*>(piece), n.value());
  }
  EXPECT_EQ(got, bytes);
  // Other readers and writers are not locked out while it is open.
  EXPECT_EQ(text(read_file(path).value()), bytes);
  EXPECT_TRUE(touch_file(path).ok());
}

TEST(WindowsFiles, NonAsciiNamesSurvive) {
  Scratch scratch;
  const std::string name = "\xC3\xBCn\xC3\xAF\x63\xC3\xB8\x64\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC";
  const std::string dir = join_path(scratch.path(), name);
  ASSERT_TRUE(create_dir_all(join_path(dir, "\xE5\xAD\x90")).ok());
  const std::string file = join_path(dir, name + ".txt");
  ASSERT_TRUE(write_file(file, "\xE6\x97\xA5").ok());
  EXPECT_EQ(text(read_file(file).value()), "\xE6\x97\xA5");
  EXPECT_TRUE(is_directory(dir));

  // The system sees the name itself, not its bytes in some code page.
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(to_wide(join_path(scratch.path(), "*")).c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::set<std::wstring> names;
  do {
    names.insert(found.cFileName);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  // The listing must hold the same name as wide characters, which shows the path was converted
  // from UTF-8.
  EXPECT_TRUE(names.contains(L"\u00FCn\u00EFc\u00F8d\u00E9-\u65E5\u672C"));

  // A unique directory can also be made with a non-ASCII prefix, and remove_tree removes the whole
  // non-ASCII tree.
  auto unique = create_unique_dir(dir, name, 3);
  ASSERT_TRUE(unique.ok()) << unique.error().describe();
  EXPECT_TRUE(is_directory(unique.value()));
  ASSERT_TRUE(remove_tree(dir).ok());
  EXPECT_FALSE(path_exists(dir));
}

// Forty directories, each named as the parent, one backslash, .tmp and six ASCII letters or
// digits, and no two alike.
TEST(WindowsCreateUniqueDir, PrefixAndSixLettersOrDigits) {
  Scratch scratch;
  std::set<std::string> names;
  for (int i = 0; i < 40; ++i) {
    auto made = create_unique_dir(scratch.path(), ".tmp", 6);
    ASSERT_TRUE(made.ok()) << made.error().describe();
    EXPECT_TRUE(is_directory(made.value()));
    const std::string prefix = scratch.path() + "\\.tmp";
    ASSERT_EQ(made.value().size(), prefix.size() + 6);
    ASSERT_EQ(made.value().substr(0, prefix.size()), prefix);
    for (char c : made.value().substr(prefix.size())) {
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
          << made.value();
    }
    names.insert(made.value());
  }
  EXPECT_EQ(names.size(), 40u);
}

TEST(WindowsCreateUniqueDir, MissingParentIsAnError) {
  Scratch scratch;
  auto made = create_unique_dir(scratch.at("missing"), ".tmp", 6);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().kind_name(), "NotFound");
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  // GetEnvironmentVariableW returns 0 both for an unset variable and for an empty one, so the last
  // error tells them apart. Only a variable that was unset is removed again by the destructor; any
  // other old value, even an empty one, is put back.
  ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t buffer[32768];
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
    if (length > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND)
      old_ = std::wstring(buffer, length);
    ::SetEnvironmentVariableW(name, value);
  }
  ~ScopedEnv() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
  // Copying is deleted so the old value is never restored twice.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the caller's name must outlive the ScopedEnv.
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

// TMP is set to the scratch's absolute path, then with a trailing backslash, then to a relative
// name. temp_dir must return the absolute path without a trailing separator each time. Once the
// scopes end, the real value must be an existing directory, with a trailing backslash allowed only
// for a three-character drive root such as C:\.
TEST(WindowsTempDir, HonoursTmpWithoutTrailingSeparator) {
  Scratch scratch;
  const std::wstring wide = full_path(scratch.path());
  {
    ScopedEnv tmp(L"TMP", wide.c_str());
    EXPECT_EQ(temp_dir(), to_utf8(wide));
  }
  {
    ScopedEnv tmp(L"TMP", (wide + L"\\").c_str());
    EXPECT_EQ(temp_dir(), to_utf8(wide));
  }
  {
    // A relative TMP is made absolute: children that start elsewhere get paths under it.
    ScopedEnv tmp(L"TMP", L"relative-tmp");
    EXPECT_EQ(temp_dir(), to_utf8(full_path("relative-tmp")));
  }
  const std::string current = temp_dir();
  EXPECT_FALSE(current.empty());
  EXPECT_FALSE(current.ends_with('\\') && current.size() > 3) << current;
  EXPECT_TRUE(is_directory(current)) << current;
}

TEST(WindowsRemoveTree, MissingPathIsNotFound) {
  Scratch scratch;
  auto removed = remove_tree(scratch.at("missing"));
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().kind_name(), "NotFound");
}

// Read-only, hidden and system attributes on files, and a read-only directory, must not stop the
// removal.
TEST(WindowsRemoveTree, RemovesFilesAndReadOnlyEntries) {
  Scratch scratch;
  const std::string tree = scratch.at("tree");
  ASSERT_TRUE(create_dir_all(join_path(tree, "a\\b\\c")).ok());
  ASSERT_TRUE(create_dir_all(join_path(tree, "empty")).ok());
  ASSERT_TRUE(write_file(join_path(tree, "top.txt"), "top").ok());
  ASSERT_TRUE(write_file(join_path(tree, "a\\b\\read-only.txt"), "ro").ok());
  ASSERT_TRUE(write_file(join_path(tree, "a\\b\\c\\hidden.txt"), "h").ok());
  ASSERT_TRUE(::SetFileAttributesW(to_wide(join_path(tree, "a\\b\\read-only.txt")).c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::SetFileAttributesW(
      to_wide(join_path(tree, "a\\b\\c\\hidden.txt")).c_str(),
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::SetFileAttributesW(to_wide(join_path(tree, "a\\b")).c_str(),
                                   FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
  auto removed = remove_tree(tree);
  EXPECT_TRUE(removed.ok()) << removed.error().describe();
  EXPECT_FALSE(path_exists(tree));
}

// A root that is a read-only file is removed as well.
TEST(WindowsRemoveTree, ARootThatIsAFileIsRemoved) {
  Scratch scratch;
  ASSERT_TRUE(write_file(scratch.at("file"), "x").ok());
  ASSERT_TRUE(::SetFileAttributesW(to_wide(scratch.at("file")).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(remove_tree(scratch.at("file")).ok());
  EXPECT_FALSE(path_exists(scratch.at("file")));
}

// A directory outside the tree, with content that must outlive the tree's removal.
struct Outside {
  explicit Outside(const Scratch& scratch) : dir(scratch.at("outside")) {
    EXPECT_TRUE(create_dir_all(join_path(dir, "inner")).ok());
    EXPECT_TRUE(write_file(join_path(dir, "precious.txt"), "keep me").ok());
    EXPECT_TRUE(write_file(join_path(dir, "inner\\deeper.txt"), "keep me too").ok());
  }
  // The directory and both files must still be there with their original content.
  void expect_intact() const {
    EXPECT_TRUE(is_directory(dir));
    auto precious = read_file(join_path(dir, "precious.txt"));
    ASSERT_TRUE(precious.ok()) << precious.error().describe();
    EXPECT_EQ(text(precious.value()), "keep me");
    auto deeper = read_file(join_path(dir, "inner\\deeper.txt"));
    ASSERT_TRUE(deeper.ok()) << deeper.error().describe();
    EXPECT_EQ(text(deeper.value()), "keep me too");
  }
  std::string dir;
};

TEST(WindowsRemoveTree, NeverEntersAJunction) {
  Scratch scratch;
  const Outside outside(scratch);
  const std::string tree = scratch.at("tree");
  ASSERT_TRUE(create_dir_all(join_path(tree, "sub")).ok());
  const std::string link = join_path(tree, "sub\\junction");
  // Skips, naming the system error, when no junction can be made here.
  if (const auto error = make_junction(link, outside.dir)) {
    GTEST_SKIP() << "cannot create a junction here: "
                 << OsError(static_cast<int>(*error)).describe();
  }
  ASSERT_TRUE(is_reparse_point(link));
  // The junction leads outside: its content is visible through it.
  ASSERT_TRUE(path_exists(join_path(link, "precious.txt")));
  // Read-only, so that a removal that wrongly entered it would have to work at it.
  ::SetFileAttributesW(to_wide(join_path(outside.dir, "precious.txt")).c_str(),
                       FILE_ATTRIBUTE_READONLY);

  auto removed = remove_tree(tree);
  EXPECT_TRUE(removed.ok()) << removed.error().describe();
  EXPECT_FALSE(path_exists(tree));
  outside.expect_intact();
}

TEST(WindowsRemoveTree, ARootThatIsAJunctionIsRemovedAsALink) {
  Scratch scratch;
  const Outside outside(scratch);
  const std::string link = scratch.at("root-junction");
  if (const auto error = make_junction(link, outside.dir)) {
    GTEST_SKIP() << "cannot create a junction here: "
                 << OsError(static_cast<int>(*error)).describe();
  }
  // The junction itself must be gone, shown by INVALID_FILE_ATTRIBUTES, while its target keeps its
  // files.
  auto removed = remove_tree(link);
  EXPECT_TRUE(removed.ok()) << removed.error().describe();
  EXPECT_EQ(attributes(link), INVALID_FILE_ATTRIBUTES);
  outside.expect_intact();
  // Also when named with a trailing separator, which would otherwise lead through it.
  ASSERT_FALSE(make_junction(link, outside.dir).has_value());
  removed = remove_tree(link + "\\");
  EXPECT_TRUE(removed.ok()) << removed.error().describe();
  EXPECT_EQ(attributes(link), INVALID_FILE_ATTRIBUTES);
  outside.expect_intact();
}

// Skips when no directory link can be made, but once one can, the file link must succeed too. Both
// links point outside by absolute path, and reading "keep me" through file_link shows that it
// leads to precious.txt.
TEST(WindowsRemoveTree, NeverFollowsSymbolicLinks) {
  Scratch scratch;
  const Outside outside(scratch);
  const std::string tree = scratch.at("tree");
  ASSERT_TRUE(create_dir_all(join_path(tree, "sub")).ok());
  const std::string directory_link = join_path(tree, "sub\\dir-link");
  const std::string file_link = join_path(tree, "file-link");
  if (const auto why = make_symlink(directory_link, to_utf8(full_path(outside.dir)), true)) {
    GTEST_SKIP() << "cannot create a symbolic link here: " << *why;
  }
  const auto file_error =
      make_symlink(file_link, to_utf8(full_path(join_path(outside.dir, "precious.txt"))), false);
  ASSERT_FALSE(file_error.has_value()) << *file_error;
  ASSERT_TRUE(is_reparse_point(directory_link));
  ASSERT_TRUE(is_reparse_point(file_link));
  ASSERT_TRUE(path_exists(join_path(directory_link, "precious.txt")));
  EXPECT_EQ(text(read_file(file_link).value()), "keep me");

  auto removed = remove_tree(tree);
  EXPECT_TRUE(removed.ok()) << removed.error().describe();
  EXPECT_FALSE(path_exists(tree));
  outside.expect_intact();

  // A root that is a directory link goes as a link.
  const auto root_error =
      make_symlink(scratch.at("root-link"), to_utf8(full_path(outside.dir)), true);
  ASSERT_FALSE(root_error.has_value()) << *root_error;
  removed = remove_tree(scratch.at("root-link"));
  EXPECT_TRUE(removed.ok()) << removed.error().describe();
  EXPECT_EQ(attributes(scratch.at("root-link")), INVALID_FILE_ATTRIBUTES);
  outside.expect_intact();
}

TEST(WindowsRemoveTree, DeepTreeBeyondMaxPath) {
  Scratch scratch;
  constexpr int kLevels = 300;
  // Made through extended-length paths level by level, as a program under test might.
  std::wstring path = L"\\\\?\\" + full_path(scratch.at("deep"));
  ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
  for (int level = 0; level < kLevels; ++level) {
    path += L"\\level-" + std::to_wstring(level % 10) + L"ab";
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr))
        << "level " << level << ": " << last_os_error().describe();
  }
  ASSERT_GT(path.size(), 10u * MAX_PATH);
  const std::wstring bottom_file = path + L"\\bottom.txt";
  // CREATE_NEW with FILE_ATTRIBUTE_READONLY leaves a read-only file at the bottom, so the removal
  // must also deal with a read-only entry at that depth.
  const HANDLE file = ::CreateFileW(bottom_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << last_os_error().describe();
  ::CloseHandle(file);

  auto removed = remove_tree(scratch.at("deep"));
  EXPECT_TRUE(removed.ok()) << removed.error().describe();
  EXPECT_FALSE(path_exists(scratch.at("deep")));
}

}  // namespace
}  // namespace harness::platform
