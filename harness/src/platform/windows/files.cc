// Files and directories on Windows: whole-file reads and writes, directory creation,
// uniquely named directories and removal of directory trees. Paths are UTF-8 up to the
// system calls, which get UTF-16.
#include <windows.h>
// windows.h first: these depend on its definitions.
#include <ntsecapi.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/internal.h"

namespace harness::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_separator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// The absolute form of `path`, resolved against the current directory, or nothing when the
// system cannot make it absolute.
std::optional<std::wstring> full_path_name(const std::wstring& path) {
  std::wstring full(path.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return std::nullopt;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// The absolute form with the \\?\ prefix, which lifts the MAX_PATH limit and turns off the
// rewriting of names (trailing dots and spaces), or nothing when the path cannot be made
// absolute.
std::optional<std::wstring> extended_path(const std::wstring& path) {
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return path;
  const std::optional<std::wstring> absolute = full_path_name(path);
  if (!absolute) return std::nullopt;
  const std::wstring& full = *absolute;
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The path as the system calls take it: as given while it is short, extended beyond that
// (CreateDirectoryW stops at 248 units, the rest at MAX_PATH).
std::wstring system_path(std::string_view path) {
  std::wstring wide = to_wide(path);
  if (wide.size() < MAX_PATH - 12) return wide;
  return extended_path(wide).value_or(std::move(wide));
}

// The length of the part of `path` that names a root, which is never created: "C:\", "\",
// "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\", "\\?\Volume{...}\".
std::size_t root_length(std::wstring_view path) {
  auto after_components = [&](std::size_t from, int components) {
    std::size_t i = from;
    for (int c = 0; c < components; ++c) {
      while (i < path.size() && !is_separator(path[i])) ++i;
      if (c + 1 < components && i < path.size()) ++i;
    }
    return std::min(i + 1, path.size());
  };
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) {
    std::wstring_view rest = path.substr(4);
    if (rest.size() >= 4 && (rest.substr(0, 4) == L"UNC\\" || rest.substr(0, 4) == L"unc\\")) {
      return after_components(8, 2);
    }
    if (rest.size() >= 2 && rest[1] == L':') return std::min<std::size_t>(7, path.size());
    return after_components(4, 1);
  }
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    return after_components(2, 2);
  }
  if (path.size() >= 2 && path[1] == L':') {
    return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
  }
  if (!path.empty() && is_separator(path[0])) return 1;
  return 0;
}

bool is_not_found(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Attributes of what `path` names, following links as opening a file does.
std::optional<DWORD> followed_attributes(const std::string& path) {
  const std::wstring wide = system_path(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A file opened without sharing (a page file) cannot be asked; it still exists.
    if (::GetLastError() != ERROR_SHARING_VIOLATION) return std::nullopt;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(wide.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    ::FindClose(search);
    return found.dwFileAttributes;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attributes;
  // A link: what it points at decides, and a dangling one names nothing.
  Handle target(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!target.is_open()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(target.get(), &info)) return std::nullopt;
  return info.dwFileAttributes;
}

Result<std::size_t> read_some_from(HANDLE handle, std::uint8_t* data, std::size_t size) {
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD got = 0;
  if (!::ReadFile(handle, data, chunk, &got, nullptr)) {
    // A pipe reports its writer's close as an error, a file its end as zero bytes.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return last_os_error();
  }
  return static_cast<std::size_t>(got);
}

HANDLE open_file(const std::string& path, DWORD access, DWORD disposition) {
  // No SECURITY_ATTRIBUTES: the handle is not inherited by child processes.
  return ::CreateFileW(system_path(path).c_str(), access, kShareAll, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Status<> write_all_to(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return last_os_error();
    bytes.remove_prefix(written);
  }
  return Done{};
}

std::string join_path(std::string_view base, std::string_view name) {
  // An absolute name (rooted, or on a drive) replaces the base, as the system would resolve it.
  const bool absolute =
      name.starts_with('\\') || name.starts_with('/') ||
      (name.size() >= 2 && name[1] == ':' &&
       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')));
  if (base.empty() || absolute) return std::string(name);
  std::string joined(base);
  if (!joined.ends_with('\\') && !joined.ends_with('/')) joined += '\\';
  joined += name;
  return joined;
}

Status<> replace_file(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(system_path(from).c_str(), system_path(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return last_os_error();
  }
  return Done{};
}

bool path_exists(const std::string& path) {
  return followed_attributes(path).has_value();
}

bool is_directory(const std::string& path) {
  const auto attributes = followed_attributes(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Status<> create_dir_all(const std::string& path) {
  const std::wstring wide = to_wide(path);
  const std::size_t root = root_length(wide);
  std::size_t end = wide.size();
  while (end > root && is_separator(wide[end - 1])) --end;

  // The path and every prefix that ends before a separator, longest last.
  std::vector<std::string> prefixes;
  for (std::size_t i = root + 1; i < end; ++i) {
    if (is_separator(wide[i]) && !is_separator(wide[i - 1])) {
      prefixes.push_back(to_utf8(wide.substr(0, i)));
    }
  }
  if (end > root) prefixes.push_back(to_utf8(wide.substr(0, end)));
  if (prefixes.empty()) {
    if (path.empty() || is_directory(path)) return Done{};
    return OsError(ERROR_PATH_NOT_FOUND);
  }

  auto make = [](const std::string& prefix) -> std::optional<OsError> {
    if (::CreateDirectoryW(system_path(prefix).c_str(), nullptr)) return std::nullopt;
    const OsError error = last_os_error();
    // Already there, or made meanwhile by another thread or process.
    if (error.code() == ERROR_ALREADY_EXISTS && is_directory(prefix)) return std::nullopt;
    return error;
  };
  // Walk up to the deepest directory that exists (or can be made at once), then down again.
  // Only a missing parent sends the walk further up; any other error is the answer.
  std::size_t next = prefixes.size();
  while (next > 0) {
    const auto error = make(prefixes[next - 1]);
    if (!error) break;
    if (error->code() != ERROR_PATH_NOT_FOUND || next == 1) return *error;
    --next;
  }
  for (; next < prefixes.size(); ++next) {
    if (const auto error = make(prefixes[next])) return *error;
  }
  return Done{};
}

Status<> write_file(const std::string& path, std::string_view bytes) {
  Handle file(open_file(path, GENERIC_WRITE, CREATE_ALWAYS));
  if (!file.is_open()) return last_os_error();
  if (auto written = write_all_to(file.get(), bytes); !written.ok()) return written.error();
  // A deferred write error (a full network share) may show only at close.
  if (!::CloseHandle(file.release())) return last_os_error();
  return Done{};
}

Result<Bytes> read_file(const std::string& path) {
  Handle file(open_file(path, GENERIC_READ, OPEN_EXISTING));
  if (!file.is_open()) return last_os_error();
  Bytes content;
  LARGE_INTEGER size;
  if (::GetFileType(file.get()) == FILE_TYPE_DISK && ::GetFileSizeEx(file.get(), &size) &&
      size.QuadPart > 0) {
    content.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  std::array<std::uint8_t, 64 * 1024> chunk;
  for (;;) {
    auto got = read_some_from(file.get(), chunk.data(), chunk.size());
    if (!got.ok()) return got.error();
    if (got.value() == 0) break;
    content.insert(content.end(), chunk.begin(), chunk.begin() + got.value());
  }
  return content;
}

Status<> touch_file(const std::string& path) {
  Handle file(open_file(path, FILE_WRITE_ATTRIBUTES, OPEN_ALWAYS));
  if (!file.is_open()) return last_os_error();
  // Opening an existing file changes none of its times.
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  if (!::SetFileTime(file.get(), nullptr, nullptr, &now)) return last_os_error();
  return Done{};
}

Result<File> File::open_for_reading(const std::string& path) {
  const HANDLE handle = open_file(path, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return last_os_error();
  return File(reinterpret_cast<std::intptr_t>(handle));
}

Result<File> File::create_for_writing(const std::string& path) {
  const HANDLE handle = open_file(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) return last_os_error();
  return File(reinterpret_cast<std::intptr_t>(handle));
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Handle closing(reinterpret_cast<HANDLE>(std::exchange(handle_, kClosed)));
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

File::~File() {
  Handle closing(reinterpret_cast<HANDLE>(handle_));
}

Result<std::size_t> File::read_some(std::uint8_t* data, std::size_t size) {
  return read_some_from(reinterpret_cast<HANDLE>(handle_), data, size);
}

Status<> File::write_all(std::string_view bytes) {
  return write_all_to(reinterpret_cast<HANDLE>(handle_), bytes);
}

std::string temp_dir() {
  // GetTempPath2W (newer systems) gives SYSTEM its own directory; otherwise the two agree:
  // TMP, else TEMP, else USERPROFILE, else the Windows directory.
  using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);
  static const GetTempPathFunction get_temp_path = [] {
    const auto newer = system_function<GetTempPathFunction>(L"kernel32.dll", "GetTempPath2W");
    return newer != nullptr ? newer : &::GetTempPathW;
  }();
  std::wstring path(MAX_PATH + 1, L'\0');
  DWORD length = 0;
  for (;;) {
    length = get_temp_path(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) {
      path = L".";
      break;
    }
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length + 1);
  }
  // Paths under it are handed to children that may start in another directory: a relative
  // TMP would point elsewhere for them.
  if (auto absolute = full_path_name(path)) path = std::move(*absolute);
  // Drop the trailing separator, except the one of a root ("C:\"): "C:" alone means the
  // current directory on C.
  if (path.size() > root_length(path) && is_separator(path.back())) path.pop_back();
  return to_utf8(path);
}

namespace {

constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Names drawn before giving up; a clash of 62^6 names is already rare, a long run of them
// means something other than chance (a directory that answers "exists" to everything).
constexpr int kMaxNameAttempts = 128;

Result<std::string> random_name(std::string_view prefix, int random_chars) {
  std::string name(prefix);
  while (static_cast<int>(name.size() - prefix.size()) < random_chars) {
    std::array<unsigned char, 32> noise;
    if (!RtlGenRandom(noise.data(), static_cast<ULONG>(noise.size()))) {
      return OsError::custom("Uncategorized", "the system's random number generator failed");
    }
    for (unsigned char byte : noise) {
      if (static_cast<int>(name.size() - prefix.size()) >= random_chars) break;
      // Bytes above the largest multiple of the alphabet size are dropped, so every
      // character is equally likely.
      constexpr unsigned kUsable = 256 - 256 % kNameAlphabet.size();
      if (byte < kUsable) name += kNameAlphabet[byte % kNameAlphabet.size()];
    }
  }
  return name;
}

}  // namespace

Result<std::string> create_unique_dir(const std::string& parent, std::string_view prefix,
                                      int random_chars) {
  OsError last_error(ERROR_ALREADY_EXISTS);
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    auto name = random_name(prefix, random_chars);
    if (!name.ok()) return name.error();
    std::string path = join_path(parent, name.value());
    // Fails when the name exists in any form, file or directory: the creation is exclusive.
    if (::CreateDirectoryW(system_path(path).c_str(), nullptr)) return path;
    last_error = last_os_error();
    if (last_error.code() != ERROR_ALREADY_EXISTS && last_error.code() != ERROR_FILE_EXISTS) {
      return last_error;
    }
  }
  return last_error;
}

// ---- Tree removal ----------------------------------------------------------------------
//
// Every entry is opened relative to its parent's handle (NtCreateFile with a root
// directory) and without following a reparse point, then examined and deleted through
// that same handle. A link is therefore deleted as a link, never entered, even when it
// replaces an entry between listing and removal; and depth meets no path-length limit.

namespace {

using NtCreateFileFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                              PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG, ULONG,
                                              ULONG, PVOID, ULONG);
using RtlNtStatusToDosErrorFunction = ULONG(NTAPI*)(NTSTATUS);

struct NtFunctions {
  NtCreateFileFunction create_file = nullptr;
  RtlNtStatusToDosErrorFunction status_to_error = nullptr;
};

const NtFunctions& nt_functions() {
  static const NtFunctions functions = [] {
    NtFunctions loaded;
    loaded.create_file = system_function<NtCreateFileFunction>(L"ntdll.dll", "NtCreateFile");
    loaded.status_to_error =
        system_function<RtlNtStatusToDosErrorFunction>(L"ntdll.dll", "RtlNtStatusToDosError");
    return loaded;
  }();
  return functions;
}

// Access for examining and deleting an entry; directories also need listing.
constexpr ACCESS_MASK kRemovalAccess =
    DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

// Not in every SDK's FILE_INFO_BY_HANDLE_CLASS.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// Opens `name` in the directory `parent`, the link itself when it is one.
Result<Handle> open_in(HANDLE parent, std::wstring_view name, bool list) {
  const NtFunctions& nt = nt_functions();
  if (nt.create_file == nullptr || nt.status_to_error == nullptr) {
    return OsError(ERROR_CALL_NOT_IMPLEMENTED);
  }
  UNICODE_STRING object_name;
  object_name.Buffer = const_cast<PWSTR>(name.data());
  object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  object_name.MaximumLength = object_name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK status_block{};
  HANDLE opened = nullptr;
  const NTSTATUS status = nt.create_file(
      &opened, kRemovalAccess | (list ? FILE_LIST_DIRECTORY : 0), &attributes, &status_block,
      nullptr, 0, kShareAll, FILE_OPEN,
      FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr,
      0);
  if (status < 0) return OsError(static_cast<int>(nt.status_to_error(status)));
  return Handle(opened);
}

Result<Handle> open_root(const std::wstring& path, bool list) {
  const HANDLE opened = ::CreateFileW(
      path.c_str(), kRemovalAccess | (list ? FILE_LIST_DIRECTORY : 0), kShareAll, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return last_os_error();
  return Handle(opened);
}

Result<DWORD> attributes_of(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info;
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
    return last_os_error();
  }
  return info.FileAttributes;
}

// A directory to be listed and descended into: one that is not a reparse point.
bool is_real_directory(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Opens an entry for removal, with listing access exactly when it is a real directory.
// `open` opens it with or without listing access; `listed` holds the attributes its
// directory listing gave.
template <class Open>
Result<std::pair<Handle, DWORD>> open_for_removal(Open open, DWORD listed) {
  bool expect_directory = is_real_directory(listed);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto handle = open(expect_directory);
    if (!handle.ok()) return handle.error();
    auto attributes = attributes_of(handle.value().get());
    if (!attributes.ok()) return attributes.error();
    // Listed as a link, opened as something else: the system followed the link after all
    // (wine does with the host's symbolic links) and would delete what it points at.
    if ((listed & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (attributes.value() & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      return OsError::custom("Unsupported",
                             "a link that the system follows when opening it cannot be removed");
    }
    // A directory opened without listing access (it was something else when listed):
    // open it again to list it.
    if (is_real_directory(attributes.value()) && !expect_directory) {
      expect_directory = true;
      continue;
    }
    return std::pair(std::move(handle).value(), attributes.value());
  }
  return OsError(ERROR_ACCESS_DENIED);
}

// Deletes the entry behind `handle`; it disappears when the handle closes (at once with
// POSIX semantics, where the system has them). A read-only entry loses that attribute first.
Status<> delete_by_handle(HANDLE handle, DWORD attributes) {
  FILE_DISPOSITION_INFO_EX extended;
  extended.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                   FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;
  if (::SetFileInformationByHandle(handle, kFileDispositionInfoEx, &extended, sizeof extended)) {
    return Done{};
  }
  const DWORD extended_error = ::GetLastError();
  // Older systems and some file systems know only the plain disposition.
  if (extended_error != ERROR_INVALID_PARAMETER && extended_error != ERROR_NOT_SUPPORTED &&
      extended_error != ERROR_INVALID_FUNCTION && extended_error != ERROR_CALL_NOT_IMPLEMENTED &&
      extended_error != ERROR_ACCESS_DENIED) {
    return OsError(static_cast<int>(extended_error));
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
      return last_os_error();
    }
  }
  FILE_DISPOSITION_INFO plain;
  plain.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof plain)) {
    return last_os_error();
  }
  return Done{};
}

struct Entry {
  std::wstring name;
  DWORD attributes = 0;
};

Result<std::vector<Entry>> list_entries(HANDLE directory) {
  std::vector<Entry> entries;
  // 8-byte alignment for the records; 64 KiB is the most a network redirector returns.
  std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
  FILE_INFO_BY_HANDLE_CLASS info_class = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(directory, info_class, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)))) {
      if (::GetLastError() == ERROR_NO_MORE_FILES) break;
      return last_os_error();
    }
    info_class = FileIdBothDirectoryInfo;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
      const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
      std::wstring_view name(record->FileName, record->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..")
        entries.push_back({std::wstring(name), record->FileAttributes});
      if (record->NextEntryOffset == 0) break;
      bytes += record->NextEntryOffset;
    }
  }
  return entries;
}

// One directory on the path from the root of the removal to where the walk stands. Every
// level's handle stays open: the walk never goes back up by name.
struct DirectoryLevel {
  Handle handle;
  DWORD attributes = 0;
  std::vector<Entry> entries;  // names still to remove
  std::size_t next = 0;
};

void note(std::optional<OsError>& first_error, const OsError& error) {
  if (!first_error) first_error = error;
}

// Lists a freshly opened directory into its level.
DirectoryLevel make_level(Handle handle, DWORD attributes, std::optional<OsError>& first_error) {
  DirectoryLevel level;
  level.handle = std::move(handle);
  level.attributes = attributes;
  auto entries = list_entries(level.handle.get());
  if (entries.ok()) {
    level.entries = std::move(entries).value();
  } else {
    note(first_error, entries.error());
  }
  return level;
}

}  // namespace

Status<> remove_tree(const std::string& path) {
  std::wstring root_path = to_wide(path);
  if (auto extended = extended_path(root_path)) root_path = std::move(*extended);
  // A trailing separator would make the system follow a link at the root.
  while (root_path.size() > root_length(root_path) && is_separator(root_path.back())) {
    root_path.pop_back();
  }

  // What the path itself is, without following a link there.
  const DWORD listed = ::GetFileAttributesW(root_path.c_str());
  if (listed == INVALID_FILE_ATTRIBUTES) return last_os_error();
  auto root = open_for_removal([&](bool list) { return open_root(root_path, list); }, listed);
  if (!root.ok()) return root.error();
  auto [root_handle, root_attributes] = std::move(root).value();
  if (!is_real_directory(root_attributes)) {
    // A file, or a link (to a directory or not): removed itself, never what it points at.
    return delete_by_handle(root_handle.get(), root_attributes);
  }

  std::optional<OsError> first_error;
  // An explicit stack instead of recursion: depth is bounded by memory, not by the stack.
  std::vector<DirectoryLevel> levels;
  levels.push_back(make_level(std::move(root_handle), root_attributes, first_error));

  while (!levels.empty()) {
    DirectoryLevel& top = levels.back();
    if (top.next < top.entries.size()) {
      const Entry& entry = top.entries[top.next++];
      const HANDLE parent = top.handle.get();
      auto opened = open_for_removal([&](bool list) { return open_in(parent, entry.name, list); },
                                     entry.attributes);
      if (!opened.ok()) {
        if (!is_not_found(static_cast<DWORD>(opened.error().code()))) {
          note(first_error, opened.error());
        }
        continue;
      }
      auto [handle, attributes] = std::move(opened).value();
      if (is_real_directory(attributes)) {
        levels.push_back(make_level(std::move(handle), attributes, first_error));
        continue;
      }
      if (auto deleted = delete_by_handle(handle.get(), attributes); !deleted.ok()) {
        note(first_error, deleted.error());
      }
      continue;
    }
    // The top directory has been emptied as far as possible: remove it.
    if (auto deleted = delete_by_handle(top.handle.get(), top.attributes); !deleted.ok()) {
      note(first_error, deleted.error());
    }
    levels.pop_back();
  }
  if (first_error) return *first_error;
  return Done{};
}

}  // namespace harness::platform
