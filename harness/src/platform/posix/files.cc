// Files and directories on POSIX: whole-file reads and writes, directory creation,
// uniquely named temporary directories and removal of directory trees.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/faults.h"
#include "platform/posix/internal.h"

namespace harness::platform {

Status<> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written =
        retry_on_eintr([&] { return sys::write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return last_os_error();
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return Done{};
}

std::string join_path(std::string_view base, std::string_view name) {
  // An absolute name replaces the base, as a shell's path resolution would.
  if (base.empty() || name.starts_with('/')) return std::string(name);
  std::string joined(base);
  if (!joined.ends_with('/')) joined += '/';
  joined += name;
  return joined;
}

Status<> replace_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_os_error();
  return Done{};
}

bool path_exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Status<> create_dir_all(const std::string& path) {
  // The path and every prefix that ends before a separator, longest last.
  std::vector<std::string> prefixes;
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/' && path[i - 1] != '/') prefixes.push_back(path.substr(0, i));
  }
  if (!path.empty()) prefixes.push_back(path);

  // Walk up to the deepest directory that exists (or can be made at once), then down again.
  // Only a missing parent sends the walk further up; any other error is the answer.
  std::size_t next = prefixes.size();
  while (next > 0) {
    const std::string& prefix = prefixes[next - 1];
    if (sys::mkdir(prefix.c_str(), 0777) == 0) break;
    const OsError error = last_os_error();
    if (error.code() == EEXIST && is_directory(prefix)) break;
    if (error.code() != ENOENT || next == 1) return error;
    --next;
  }
  for (; next < prefixes.size(); ++next) {
    if (sys::mkdir(prefixes[next].c_str(), 0777) != 0) {
      const OsError error = last_os_error();
      // Another thread or process may have made it meanwhile.
      if (error.code() != EEXIST || !is_directory(prefixes[next])) return error;
    }
  }
  return Done{};
}

Status<> write_file(const std::string& path, std::string_view bytes) {
  FileDescriptor file(retry_on_eintr(
      [&] { return sys::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }));
  if (!file.is_open()) return last_os_error();
  if (auto written = write_all(file.get(), bytes); !written.ok()) return written.error();
  // A deferred write error (a full disk on some file systems) shows only at close.
  if (::close(file.release()) != 0) return last_os_error();
  return Done{};
}

Result<File> File::open_for_reading(const std::string& path) {
  const int fd = retry_on_eintr([&] { return sys::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return last_os_error();
  return File(fd);
}

Result<File> File::create_for_writing(const std::string& path) {
  const int fd = retry_on_eintr(
      [&] { return sys::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
  if (fd < 0) return last_os_error();
  return File(fd);
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    FileDescriptor closing(static_cast<int>(std::exchange(handle_, kClosed)));
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

File::~File() {
  FileDescriptor closing(static_cast<int>(handle_));
}

Result<std::size_t> File::read_some(std::uint8_t* data, std::size_t size) {
  const int fd = static_cast<int>(handle_);
  const ssize_t got = retry_on_eintr([&] { return sys::read(fd, data, size); });
  if (got < 0) return last_os_error();
  return static_cast<std::size_t>(got);
}

Status<> File::write_all(std::string_view bytes) {
  return platform::write_all(static_cast<int>(handle_), bytes);
}

Result<Bytes> read_file(const std::string& path) {
  FileDescriptor file(
      retry_on_eintr([&] { return sys::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!file.is_open()) return last_os_error();
  Bytes content;
  struct stat info;
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode)) {
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  std::array<std::uint8_t, 64 * 1024> chunk;
  for (;;) {
    const ssize_t got =
        retry_on_eintr([&] { return sys::read(file.get(), chunk.data(), chunk.size()); });
    if (got < 0) return last_os_error();
    if (got == 0) break;
    content.insert(content.end(), chunk.begin(), chunk.begin() + got);
  }
  return content;
}

Status<> touch_file(const std::string& path) {
  FileDescriptor file(retry_on_eintr([&] {
    return sys::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  }));
  if (!file.is_open()) return last_os_error();
  // Opening an existing file for writing changes none of its times.
  if (::futimens(file.get(), nullptr) != 0) return last_os_error();
  return Done{};
}

Result<std::string> absolute_path(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::array<char, PATH_MAX> cwd;
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return last_os_error();
  return join_path(cwd.data(), path);
}

std::string temp_dir() {
  const char* configured = std::getenv("TMPDIR");
  if (configured == nullptr || configured[0] == '\0') return "/tmp";
  // A relative TMPDIR is taken from where the process started: paths under it are handed to
  // children that start elsewhere, where the relative name would point somewhere else.
  auto absolute = absolute_path(configured);
  return absolute ? std::move(absolute).value() : configured;
}

namespace {

constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Names drawn before giving up; a clash of 62^6 names is already rare, a long run of them
// means something other than chance (a directory that answers EEXIST to everything).
constexpr int kMaxNameAttempts = 128;

Result<std::string> random_name(std::string_view prefix, int random_chars) {
  std::string name(prefix);
  while (static_cast<int>(name.size() - prefix.size()) < random_chars) {
    std::array<unsigned char, 32> noise;
    const ssize_t got = retry_on_eintr([&] { return ::getrandom(noise.data(), noise.size(), 0); });
    if (got < 0) return last_os_error();
    for (ssize_t i = 0; i < got && static_cast<int>(name.size() - prefix.size()) < random_chars;
         ++i) {
      // Bytes above the largest multiple of the alphabet size are dropped, so every
      // character is equally likely.
      constexpr unsigned kUsable = 256 - 256 % kNameAlphabet.size();
      if (noise[i] < kUsable) name += kNameAlphabet[noise[i] % kNameAlphabet.size()];
    }
  }
  return name;
}

}  // namespace

Result<std::string> create_unique_dir(const std::string& parent, std::string_view prefix,
                                      int random_chars) {
  OsError last_error(EEXIST);
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    auto name = random_name(prefix, random_chars);
    if (!name.ok()) return name.error();
    std::string path = join_path(parent, name.value());
    if (sys::mkdir(path.c_str(), 0700) == 0) return path;
    last_error = last_os_error();
    if (last_error.code() != EEXIST) return last_error;
  }
  return last_error;
}

// ---- Tree removal ----------------------------------------------------------------------

namespace {

constexpr int kDirectoryOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Directory descriptors held open at once while descending; deeper levels give theirs up
// and are reopened through ".." on the way back, so depth never exhausts the descriptors.
constexpr std::size_t kMaxOpenLevels = 32;

// One directory on the path from the root of the removal to where the walk stands.
struct DirectoryLevel {
  FileDescriptor fd;  // closed while the walk is too deep to keep it
  std::string name;   // the name in its parent (the whole path for the root)
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> entries;  // names still to remove
  std::size_t next = 0;
};

// Opens directory `name` in `parent` without following a link. A directory its owner made
// unreadable gets owner access back first, so that it can be emptied.
int open_directory_for_removal(int parent, const char* name) {
  int fd = retry_on_eintr([&] { return ::openat(parent, name, kDirectoryOpenFlags); });
  if (fd < 0 && errno == EACCES) {
    // AT_SYMLINK_NOFOLLOW: never change the mode of whatever a link points at.
    if (::fchmodat(parent, name, 0700, AT_SYMLINK_NOFOLLOW) != 0) {
      errno = EACCES;
      return -1;
    }
    fd = retry_on_eintr([&] { return ::openat(parent, name, kDirectoryOpenFlags); });
  }
  return fd;
}

Result<std::vector<std::string>> list_entries(int directory) {
  // fdopendir takes over its descriptor, and the level keeps its own.
  const int copy = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return last_os_error();
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    const OsError error = last_os_error();
    ::close(copy);
    return error;
  }
  ::rewinddir(stream);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int read_error = errno;
  ::closedir(stream);
  if (read_error != 0) return OsError(read_error);
  return names;
}

// Fills in identity and entries of a freshly opened directory, giving its owner full access
// when it lacks some (a read-only directory cannot be emptied).
void prepare_level(DirectoryLevel& level, std::optional<OsError>& first_error) {
  struct stat info;
  if (::fstat(level.fd.get(), &info) != 0) {
    if (!first_error) first_error = last_os_error();
    return;
  }
  level.device = info.st_dev;
  level.inode = info.st_ino;
  if ((info.st_mode & 0700) != 0700) ::fchmod(level.fd.get(), (info.st_mode & 07777) | 0700);
  auto entries = list_entries(level.fd.get());
  if (entries.ok()) {
    level.entries = std::move(entries).value();
  } else if (!first_error) {
    first_error = entries.error();
  }
}

// Removes a non-directory entry, or one that was swapped for a link after it was examined.
void unlink_entry(int parent, const std::string& name, std::optional<OsError>& first_error) {
  if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT && !first_error) {
    first_error = last_os_error();
  }
}

// Makes sure the parent of the top level has an open descriptor, reopening it through ".."
// when it was given up. False when the reopened directory is not the one left behind: the
// tree was moved meanwhile, and going on could remove things outside it.
bool reopen_parent(DirectoryLevel& parent, const DirectoryLevel& child,
                   std::optional<OsError>& first_error) {
  if (parent.fd.is_open()) return true;
  FileDescriptor up(retry_on_eintr(
      [&] { return ::openat(child.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  struct stat info;
  if (!up.is_open() || ::fstat(up.get(), &info) != 0) {
    if (!first_error) first_error = last_os_error();
    return false;
  }
  if (info.st_dev != parent.device || info.st_ino != parent.inode) {
    if (!first_error) {
      first_error = OsError::custom("Uncategorized", "directory tree moved during removal");
    }
    return false;
  }
  parent.fd = std::move(up);
  return true;
}

}  // namespace

Status<> remove_tree(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return last_os_error();
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(path.c_str()) != 0) return last_os_error();
    return Done{};
  }

  std::optional<OsError> first_error;
  // An explicit stack instead of recursion: depth is bounded by memory, not by the stack.
  std::vector<DirectoryLevel> levels;
  {
    const int root = open_directory_for_removal(AT_FDCWD, path.c_str());
    if (root < 0) {
      if (errno != ELOOP && errno != ENOTDIR) return last_os_error();
      // Replaced by a link since lstat: remove the link, never what it points at.
      if (::unlink(path.c_str()) != 0) return last_os_error();
      return Done{};
    }
    DirectoryLevel level;
    level.fd.reset(root);
    level.name = path;
    prepare_level(level, first_error);
    levels.push_back(std::move(level));
  }

  while (!levels.empty()) {
    DirectoryLevel& top = levels.back();
    if (top.next < top.entries.size()) {
      const std::string name = top.entries[top.next++];
      struct stat entry;
      if (::fstatat(top.fd.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT && !first_error) first_error = last_os_error();
        continue;
      }
      if (!S_ISDIR(entry.st_mode)) {
        unlink_entry(top.fd.get(), name, first_error);
        continue;
      }
      const int child = open_directory_for_removal(top.fd.get(), name.c_str());
      if (child < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
          unlink_entry(top.fd.get(), name, first_error);
        } else if (errno != ENOENT && !first_error) {
          first_error = last_os_error();
        }
        continue;
      }
      if (levels.size() >= kMaxOpenLevels) levels[levels.size() - kMaxOpenLevels].fd.reset();
      DirectoryLevel level;
      level.fd.reset(child);
      level.name = name;
      prepare_level(level, first_error);
      levels.push_back(std::move(level));
      continue;
    }

    // The top directory has been emptied as far as possible: remove it from its parent.
    if (levels.size() == 1) {
      levels.pop_back();
      if (::rmdir(path.c_str()) != 0 && !first_error) first_error = last_os_error();
      break;
    }
    DirectoryLevel& parent = levels[levels.size() - 2];
    if (!reopen_parent(parent, top, first_error)) return *first_error;
    const std::string name = std::move(top.name);
    levels.pop_back();
    if (::unlinkat(parent.fd.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
        !first_error) {
      first_error = last_os_error();
    }
  }
  if (first_error) return *first_error;
  return Done{};
}

}  // namespace harness::platform
