// The POSIX platform layer against the real system: child processes, tree removal, unique
// directories, error descriptions, the console stand-in and injected system-call failures.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_command_builder.h"
#include "platform/posix/faults.h"
#include "platform/posix/internal.h"

namespace harness::platform {
namespace {

using testing::Command;
using testing::FailNext;

// Copies the bytes one for one into a std::string, so embedded NULs and bytes above 0x7f survive
// and output can be compared with string literals.
std::string text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A scratch directory for one test, removed at the end with the system's own rm so that a
// fault in remove_tree cannot hide behind its own cleanup.
class Scratch {
 public:
  // mkdtemp fills in the XXXXXX of the pattern's own buffer. If it fails, path_ stays empty: the
  // failure is recorded, the test goes on, and the destructor then has nothing to remove.
  explicit Scratch(const std::string& parent = temp_dir()) {
    std::string pattern = parent + "/platform_test.XXXXXX";
    path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
    EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
  }
  ~Scratch() {
    if (path_.empty()) return;
    // The chmod -R runs before rm because some tests leave directories with no permissions for
    // their owner, which rm -rf could neither list nor empty. Errors from chmod are silenced and
    // only the combined exit status is checked.
    const std::string command =
        "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  const std::string& path() const { return path_; }
  // Goes through join_path, so an absolute name replaces the scratch path instead of landing under
  // it (see Files.JoinPath).
  std::string at(std::string_view name) const { return join_path(path_, name); }

 private:
  std::string path_;
};

// Has no arguments; run_shell supplies "-c" and the script.
Command shell() {
  return Command("/bin/sh");
}

// Runs `script` with /bin/sh -c and the settings of `base`.
ChildResult run_shell(const std::string& script, Command base = shell()) {
  // Replaces any arguments already in base, but keeps its environment, directory and time-out
  // settings.
  base.command().args = {"-c", script};
  auto result = run_child(base);
  EXPECT_TRUE(result.ok()) << result.error().describe();
  // On failure the expectation above is already recorded, and a default ChildResult lets the
  // caller's own checks fail rather than crash.
  return result.ok() ? std::move(result).value() : ChildResult{};
}

// Counts every entry of /proc/self/fd, including "." and ".." and the descriptor opendir holds
// itself. The number only means something when compared with another call. Without /proc the
// result is 0, so such comparisons pass trivially.
std::size_t open_descriptor_count() {
  std::size_t count = 0;
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return 0;
  while (::readdir(listing) != nullptr) ++count;
  ::closedir(listing);
  return count;
}

// ---- Errors ------------------------------------------------------------------------------

TEST(OsErrorTest, DescribesOsErrors) {
  // ENOENT is code 2. describe gives a structured form with code, kind and message; display gives
  // the message followed by "(os error N)".
  const OsError missing(ENOENT);
  EXPECT_EQ(missing.kind_name(), "NotFound");
  EXPECT_EQ(missing.message(), "No such file or directory");
  EXPECT_EQ(missing.describe(),
            "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
  EXPECT_EQ(missing.display(), "No such file or directory (os error 2)");
}

TEST(OsErrorTest, KindsOfCommonErrors) {
  // Maps errno values to kind names. Two codes can share one kind (EACCES and EPERM), and a code
  // with no specific kind, here EIO, falls to "Uncategorized".
  const struct {
    int code;
    const char* kind;
  } cases[] = {
      {EACCES, "PermissionDenied"}, {EPERM, "PermissionDenied"},      {EEXIST, "AlreadyExists"},
      {EAGAIN, "WouldBlock"},       {EINVAL, "InvalidInput"},         {ENOTDIR, "NotADirectory"},
      {EISDIR, "IsADirectory"},     {ENOTEMPTY, "DirectoryNotEmpty"}, {EROFS, "ReadOnlyFilesystem"},
      {ETIMEDOUT, "TimedOut"},      {EINTR, "Interrupted"},           {EPIPE, "BrokenPipe"},
      {ENOMEM, "OutOfMemory"},      {EBUSY, "ResourceBusy"},          {EIO, "Uncategorized"},
  };
  // The code is streamed with a failure so that the failing row can be found.
  for (const auto& c : cases) EXPECT_EQ(OsError(c.code).kind_name(), c.kind) << c.code;
}

TEST(OsErrorTest, DescribesCustomErrors) {
  // describe escapes the quotes inside the text, while display returns the text exactly as it was
  // given.
  const OsError error = OsError::custom("InvalidData", "bad \"magic\" number");
  EXPECT_TRUE(error.is_custom());
  EXPECT_EQ(error.describe(), "Custom { kind: InvalidData, error: \"bad \\\"magic\\\" number\" }");
  EXPECT_EQ(error.display(), "bad \"magic\" number");
}

// ---- Child processes ---------------------------------------------------------------------

TEST(RunChild, ChildWithoutOutputGivesEmptyStreams) {
  // A signal of 0 means the child was not killed; both streams are empty but are still read to
  // their end.
  auto result = run_child(Command("/bin/true"));
  ASSERT_TRUE(result.ok()) << result.error().describe();
  EXPECT_EQ(result.value().exit_code, 0);
  EXPECT_EQ(result.value().signal, 0);
  EXPECT_FALSE(result.value().timed_out);
  EXPECT_TRUE(result.value().stdout_bytes.empty());
  EXPECT_TRUE(result.value().stderr_bytes.empty());
}

TEST(RunChild, ExitCodeAndArgumentsPassUnchanged) {
  // With sh -c, the first argument after the script becomes $0 ("zero"), so "$@" starts at "one
  // two". The empty argument gives "||", and the newline and the 0xff byte reach the child
  // unchanged.
  auto run = run_child(Command("/bin/sh", {"-c", "printf '%s|' \"$@\"; exit 7", "zero", "one two",
                                           "", "three\nlines", "\xff"}));
  ASSERT_TRUE(run.ok()) << run.error().describe();
  EXPECT_EQ(run.value().exit_code, 7);
  EXPECT_EQ(text(run.value().stdout_bytes), "one two||three\nlines|\xff|");
}

TEST(RunChild, LargeStandardErrorBeforeStandardOutputArrivesWhole) {
  // 4194304 bytes of 'e' go to stderr before anything goes to stdout. A runner that read stdout to
  // its end before touching stderr would stall: the child blocks writing to the full stderr pipe
  // and never reaches the printf.
  const ChildResult result =
      run_shell("head -c 4194304 /dev/zero | tr '\\0' e >&2; printf 'after'");
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_EQ(result.stderr_bytes.size(), 4194304u);
  EXPECT_TRUE(std::all_of(result.stderr_bytes.begin(), result.stderr_bytes.end(),
                          [](std::uint8_t b) { return b == 'e'; }));
  EXPECT_EQ(text(result.stdout_bytes), "after");
}

TEST(RunChild, StandardInputIsAtEndAtOnce) {
  // The shell's read fails at end of input, so "eof" shows that the child's stdin is already at
  // its end instead of waiting for input.
  const ChildResult result = run_shell("if read line; then echo got; else echo eof; fi");
  EXPECT_EQ(text(result.stdout_bytes), "eof\n");
}

TEST(RunChild, EnvironmentAdditionsOverrideForTheChildOnly) {
  ASSERT_EQ(::setenv("PLATFORM_TEST_INHERITED", "from parent", 1), 0);
  ASSERT_EQ(::setenv("PLATFORM_TEST_OVERRIDDEN", "old", 1), 0);
  // PLATFORM_TEST_OVERRIDDEN is given twice and the later value wins. grep -c printing 1 shows
  // that the name appears once in the child's environment, not once per env call.
  const ChildResult result = run_shell(
      "printf '%s|%s|%s|' \"$PLATFORM_TEST_INHERITED\" \"$PLATFORM_TEST_OVERRIDDEN\" "
      "\"$PLATFORM_TEST_ADDED\"; env | grep -c '^PLATFORM_TEST_OVERRIDDEN='",
      shell()
          .env("PLATFORM_TEST_OVERRIDDEN", "first")
          .env("PLATFORM_TEST_ADDED", "new value")
          .env("PLATFORM_TEST_OVERRIDDEN", "new"));
  // The inherited variable passes through, the override replaces the parent's value, and the added
  // one appears.
  EXPECT_EQ(text(result.stdout_bytes), "from parent|new|new value|1\n");
  // The parent's own environment is unchanged after the run.
  EXPECT_EQ(env_var("PLATFORM_TEST_OVERRIDDEN"), "old");
  EXPECT_FALSE(env_var_is_set("PLATFORM_TEST_ADDED"));
  ::unsetenv("PLATFORM_TEST_INHERITED");
  ::unsetenv("PLATFORM_TEST_OVERRIDDEN");
}

TEST(RunChild, WorkingDirectoryIsHonoured) {
  Scratch scratch;
  char resolved[PATH_MAX];
  // The scratch path may run through symbolic links, for example through TMPDIR, and pwd -P prints
  // the resolved path, so the comparison uses realpath.
  ASSERT_NE(::realpath(scratch.path().c_str(), resolved), nullptr);
  const ChildResult result = run_shell("pwd -P", shell().dir(scratch.path()));
  EXPECT_EQ(text(result.stdout_bytes), std::string(resolved) + "\n");
}

TEST(RunChild, RelativeProgramIsFoundFromTheCallersDirectory) {
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // Each '/' in cwd is one level. That many "../" from cwd climb to the root, so relative names
  // /bin/sh when seen from the caller's directory. Surplus ".." at the root stays at the root.
  const auto depth = std::count(cwd, cwd + std::strlen(cwd), '/');
  std::string relative;
  for (long i = 0; i < depth; ++i) relative += "../";
  relative += "bin/sh";
  // A working directory deeper than ours: the same relative path would miss from there.
  Scratch scratch;
  std::string deep = scratch.path();
  // deep lies depth + 1 levels below the scratch directory. From there the same count of "../"
  // stops short of the root, so the run succeeds only if the program is resolved against the
  // caller's directory.
  for (long i = 0; i <= depth; ++i) deep += "/d";
  ASSERT_TRUE(create_dir_all(deep).ok());
  auto result = run_child(Command(relative, {"-c", "echo ran"}).dir(deep));
  ASSERT_TRUE(result.ok()) << result.error().describe();
  EXPECT_EQ(text(result.value().stdout_bytes), "ran\n");
}

TEST(RunChild, MissingProgramIsAnError) {
  Scratch scratch;
  // An absolute path into the empty scratch directory, so the spawn itself fails with ENOENT
  // instead of running anything.
  auto result = run_child(Command(scratch.at("no-such-program")));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), ENOENT);
  // A bare name is a path too: it is never searched for on PATH.
  auto bare = run_child(Command("true"));
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(bare.error().code(), ENOENT);
}

TEST(RunChild, FileThatIsNotExecutableIsAnError) {
  Scratch scratch;
  // The script has a valid first line, but write_file leaves it without execute permission, so the
  // spawn reports EACCES rather than running it through a shell.
  ASSERT_TRUE(write_file(scratch.at("script"), "#!/bin/sh\necho hi\n").ok());
  auto result = run_child(Command(scratch.at("script")));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), EACCES);
}

TEST(RunChild, MissingWorkingDirectoryIsAnError) {
  Scratch scratch;
  // A missing working directory fails the whole run; the child does not start somewhere else.
  auto result = run_child(Command("/bin/true").dir(scratch.at("missing")));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), ENOENT);
}

TEST(RunChild, ChildKilledBySignalHasNoExitCode) {
  // The shell writes first and then sends SIGTERM to itself. exit_code is -1 whenever a signal
  // ended the child, and output written before the signal is kept.
  const ChildResult result = run_shell("printf partial; kill -TERM $$");
  EXPECT_EQ(result.exit_code, -1);
  EXPECT_EQ(result.signal, SIGTERM);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(text(result.stdout_bytes), "partial");
}

// Tries up to 500 times at 10 ms intervals, about five seconds. ESRCH from kill(pid, 0) means the
// process no longer exists. The state field " Z " in /proc/<pid>/stat means it has exited but is
// not yet reaped, which counts as gone as well.
bool process_is_gone(pid_t pid) {
  // Bounded wait: a killed process leaves once the kernel has run its exit.
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    auto status = read_file("/proc/" + std::to_string(pid) + "/stat");
    if (status.ok() && text(status.value()).find(") Z ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(RunChild, TimeOutKillsTheChildAndItsGrandchildren) {
  // echo $! prints the background sleep's pid. The shell then execs a second sleep, so the direct
  // child is also a sleeper. Both outlive the 0.5 s time-out.
  const ChildResult result = run_shell("sleep 30 & echo $!; exec sleep 30", shell().timeout(0.5));
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.exit_code, -1);
  EXPECT_EQ(result.signal, SIGKILL);
  const std::string output = text(result.stdout_bytes);
  ASSERT_FALSE(output.empty()) << "the output before the time-out is kept";
  // std::stol reads the leading digits of "pid\n". A dead grandchild shows that the time-out
  // killed the child's whole process group, not only the child.
  EXPECT_TRUE(process_is_gone(static_cast<pid_t>(std::stol(output))));
}

// If the runner waited for end of file on stdout after the kill, it would wait the full 30 s of
// the escaped sleep.
TEST(RunChild, TimeOutDoesNotWaitForAnEscapedHolderOfThePipe) {
  Scratch scratch;
  const std::string pid_file = scratch.at("escaped.pid");
  // The escaped process leaves the group, so killing the group leaves it holding stdout.
  const ChildResult result = run_shell(
      "setsid sh -c 'echo $$ > \"$0\"; exec sleep 30' \"$PID_FILE\" &"
      " while [ ! -s \"$PID_FILE\" ]; do sleep 0.01; done; echo ready; exec sleep 30",
      shell().env("PID_FILE", pid_file).timeout(2));
  // The test kills the escaped process itself, and does so before the expectations so that it
  // happens even when they fail.
  auto escaped = read_file(pid_file);
  if (escaped.ok() && !escaped.value().empty()) ::kill(std::stoi(text(escaped.value())), SIGKILL);
  EXPECT_TRUE(result.timed_out);
  // The output read before the time-out is returned even though the pipe was still held open.
  EXPECT_EQ(text(result.stdout_bytes), "ready\n");
}

TEST(RunChild, ChildWithinItsTimeOutEndsNormally) {
  const ChildResult result = run_shell("echo quick", shell().timeout(60));
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(text(result.stdout_bytes), "quick\n");
}

// Checks descriptors 0 to 1023 that lack FD_CLOEXEC and records their link targets, such as
// "pipe:[...]". readlink does not NUL-terminate its result, so the string is built from the
// returned length.
std::set<std::string> pipes_open_without_close_on_exec() {
  std::set<std::string> pipes;
  for (int fd = 0; fd < 1024; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || (flags & FD_CLOEXEC) != 0) continue;
    char target[256];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0) pipes.insert(std::string(target, static_cast<std::size_t>(length)));
  }
  return pipes;
}

TEST(RunChild, ChildDoesNotInheritPipesOfAnotherRunningChild) {
  Scratch scratch;
  const std::string started = scratch.at("started");
  const std::string release = scratch.at("release");
  // What this process itself passes on (descriptors inherited from whoever started the
  // test); anything else in the second child is a leak.
  const std::set<std::string> allowed = pipes_open_without_close_on_exec();

  ChildResult first;
  // The first child runs on another thread and loops until the release file exists, so its pipes
  // stay open while the second child starts.
  std::thread holder([&] {
    first = run_shell("touch \"$STARTED\"; while [ ! -e \"$RELEASE\" ]; do sleep 0.01; done",
                      shell().env("STARTED", started).env("RELEASE", release));
  });
  while (!path_exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // In the second shell $$ is its own pid. Descriptors above 2 exclude its own stdio pipes, and
  // the trailing true keeps the exit status 0 when the last [ test fails.
  const ChildResult second = run_shell(
      "for fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && readlink \"$fd\"; done; "
      "true");
  // The release must come before join; otherwise join would wait forever for the looping child.
  ASSERT_TRUE(write_file(release, "").ok());
  holder.join();

  EXPECT_EQ(first.exit_code, 0);
  std::string leaked;
  std::string listing = text(second.stdout_bytes);
  std::size_t start = 0;
  // Walks the listing line by line. A last line without '\n' gives end == npos, which substr and
  // the final step both handle.
  while (start < listing.size()) {
    const std::size_t end = listing.find('\n', start);
    const std::string target = listing.substr(start, end - start);
    // Only pipes count, and only those that this process did not already pass on by itself.
    if (target.starts_with("pipe:") && !allowed.contains(target)) leaked += target + " ";
    start = end == std::string::npos ? listing.size() : end + 1;
  }
  EXPECT_EQ(leaked, "");
}

// ---- Injected failures -------------------------------------------------------------------

TEST(InjectedFailure, PipeFailureFailsTheRunWithoutLeaks) {
  // FailNext makes the next matching system call fail with the given errno; the fault lasts for
  // its scope.
  const std::size_t before = open_descriptor_count();
  {
    FailNext fault(FaultCall::Pipe, EMFILE);
    auto result = run_child(Command("/bin/true"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code(), EMFILE);
  }
  {
    // The second pipe fails after the first was made: that one must be closed again.
    FailNext fault(FaultCall::Pipe, ENFILE, 1, 1);
    auto result = run_child(Command("/bin/true"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code(), ENFILE);
  }
  // An equal count after both failures shows that pipes made before the failing call were closed
  // again.
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST(InjectedFailure, SpawnFailureIsReportedAndLeavesNoDescriptors) {
  const std::size_t before = open_descriptor_count();
  // EAGAIN from the spawn keeps its code and gets the kind WouldBlock, as in the table above. The
  // equal descriptor count shows that the pipes made for the child were closed.
  FailNext fault(FaultCall::Spawn, EAGAIN);
  auto result = run_child(Command("/bin/true"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), EAGAIN);
  EXPECT_EQ(result.error().kind_name(), "WouldBlock");
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST(InjectedFailure, ReadFailureReapsTheChild) {
  // The read fails while the child would still sleep for 30 s, so run_child has to kill it and
  // wait for it before returning the error.
  FailNext fault(FaultCall::Read, EIO);
  auto result = run_child(Command("/bin/sh", {"-c", "echo out; sleep 30"}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), EIO);
  // No child is left running or unreaped.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(InjectedFailure, FileOperations) {
  Scratch scratch;
  {
    // ENOSPC from the write is reported with the kind StorageFull.
    FailNext fault(FaultCall::Write, ENOSPC);
    auto written = write_file(scratch.at("file"), "content");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().kind_name(), "StorageFull");
  }
  {
    // read_file opens first, so a failure injected into open is what it reports.
    FailNext fault(FaultCall::Open, EACCES);
    auto read = read_file(scratch.at("file"));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code(), EACCES);
  }
  {
    FailNext fault(FaultCall::Read, EIO);
    auto read = read_file(scratch.at("file"));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code(), EIO);
  }
  {
    // The first mkdir, for "a", fails, so "a" not existing afterwards shows that nothing was made
    // before the failing step.
    FailNext fault(FaultCall::Mkdir, EACCES);
    auto made = create_dir_all(scratch.at("a/b"));
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().code(), EACCES);
    EXPECT_FALSE(path_exists(scratch.at("a")));
  }
  // The faults fire once: the same calls work afterwards.
  ASSERT_TRUE(write_file(scratch.at("file"), "content").ok());
  auto read = read_file(scratch.at("file"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(text(read.value()), "content");
}

// ---- Files and unique directories --------------------------------------------------------

TEST(Files, WriteTruncatesAndReadReturnsAllBytes) {
  Scratch scratch;
  const std::string file = scratch.at("data");
  // 300000 bytes with a NUL at offset 123 check both a file larger than one small read and bytes
  // that C strings would cut off.
  std::string big(300000, 'x');
  big[123] = '\0';
  ASSERT_TRUE(write_file(file, big).ok());
  // The shorter write has to truncate; otherwise the read would return "short" followed by the
  // rest of the earlier content.
  ASSERT_TRUE(write_file(file, "short").ok());
  auto read = read_file(file);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(text(read.value()), "short");
  ASSERT_TRUE(write_file(file, big).ok());
  EXPECT_EQ(text(read_file(file).value()), big);
  // A missing file is an error with ENOENT, not an empty result.
  auto missing = read_file(scratch.at("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code(), ENOENT);
}

TEST(Files, CreateDirAllMakesParentsAndAcceptsExisting) {
  Scratch scratch;
  // A doubled slash and a trailing slash are both accepted.
  const std::string deep = scratch.at("a/b//c/");
  ASSERT_TRUE(create_dir_all(deep).ok());
  EXPECT_TRUE(is_directory(scratch.at("a/b/c")));
  // A second call on a tree that already exists succeeds.
  EXPECT_TRUE(create_dir_all(deep).ok());
  ASSERT_TRUE(write_file(scratch.at("file"), "").ok());
  // A path component that is a regular file gives ENOTDIR.
  auto over_file = create_dir_all(scratch.at("file/sub"));
  ASSERT_FALSE(over_file.ok());
  EXPECT_EQ(over_file.error().code(), ENOTDIR);
}

TEST(Files, JoinPath) {
  EXPECT_EQ(join_path("/tmp", ".mok"), "/tmp/.mok");
  // A trailing slash on the base is not doubled.
  EXPECT_EQ(join_path("/tmp/", ".mok"), "/tmp/.mok");
  EXPECT_EQ(join_path("home", "a/b"), "home/a/b");
  // An empty base gives the name alone.
  EXPECT_EQ(join_path("", "name"), "name");
  // An absolute name replaces the base entirely.
  EXPECT_EQ(join_path("/base", "/absolute"), "/absolute");
}

TEST(UniqueDir, NamesArePrefixAndSixRandomCharacters) {
  Scratch scratch;
  std::set<std::string> names;
  for (int i = 0; i < 40; ++i) {
    // The name is the prefix followed by 6 random alphanumeric characters, and the full path is
    // returned. The substr skips the parent and its '/'.
    auto made = create_unique_dir(scratch.path(), ".tmp", 6);
    ASSERT_TRUE(made.ok()) << made.error().describe();
    EXPECT_TRUE(is_directory(made.value()));
    const std::string name = made.value().substr(scratch.path().size() + 1);
    // 4 characters of ".tmp" plus 6 random ones make 10.
    ASSERT_EQ(name.size(), 10u) << name;
    EXPECT_EQ(name.substr(0, 4), ".tmp");
    EXPECT_TRUE(std::all_of(name.begin() + 4, name.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c));
    })) << name;
    names.insert(name);
  }
  // All 40 names differ.
  EXPECT_EQ(names.size(), 40u);
}

TEST(UniqueDir, TakenNameDrawsAnotherAndGivesUpEventually) {
  Scratch scratch;
  {
    // The first attempt meets EEXIST, and a newly drawn name then succeeds.
    FailNext taken_once(FaultCall::Mkdir, EEXIST);
    auto made = create_unique_dir(scratch.path(), ".tmp", 6);
    ASSERT_TRUE(made.ok()) << made.error().describe();
    EXPECT_TRUE(is_directory(made.value()));
  }
  {
    // With a million injected EEXIST failures, the retries run out and the last EEXIST is
    // reported.
    FailNext always_taken(FaultCall::Mkdir, EEXIST, 1000000);
    auto made = create_unique_dir(scratch.path(), ".tmp", 6);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().code(), EEXIST);
  }
  {
    // EACCES is not treated as a taken name. With only two injected failures, a loop that retried
    // on any error would succeed on its third attempt.
    FailNext denied(FaultCall::Mkdir, EACCES, 2);
    auto made = create_unique_dir(scratch.path(), ".tmp", 6);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().code(), EACCES);
  }
  // A missing parent gives ENOENT rather than endless retries.
  auto missing_parent = create_unique_dir(scratch.at("missing"), ".tmp", 6);
  ASSERT_FALSE(missing_parent.ok());
  EXPECT_EQ(missing_parent.error().code(), ENOENT);
}

TEST(TempDir, UsesTmpdirWhenSetAndNotEmptyAlwaysAbsolute) {
  const char* saved = std::getenv("TMPDIR");
  // The value is copied because setenv may overwrite the storage that the pointer from getenv
  // refers to.
  const std::string saved_value = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", "/var/tmp/x", 1);
  EXPECT_EQ(temp_dir(), "/var/tmp/x");
  // A relative one is made absolute: children that start elsewhere are given paths under it.
  ::setenv("TMPDIR", "relative/x", 1);
  char cwd[PATH_MAX];
  // The relative value is resolved against the current directory at the time of the call.
  EXPECT_EQ(temp_dir(), std::string(::getcwd(cwd, sizeof cwd)) + "/relative/x");
  ::setenv("TMPDIR", "", 1);
  // An empty TMPDIR is treated as if it were unset.
  EXPECT_EQ(temp_dir(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(temp_dir(), "/tmp");
  // If TMPDIR was unset at the start, it stays unset after the unsetenv above.
  if (saved != nullptr) ::setenv("TMPDIR", saved_value.c_str(), 1);
}

// ---- Tree removal -------------------------------------------------------------------------

TEST(RemoveTree, NeverFollowsSymbolicLinks) {
  Scratch scratch;
  const std::string outside = scratch.at("outside");
  ASSERT_TRUE(create_dir_all(outside + "/inner").ok());
  ASSERT_TRUE(write_file(outside + "/sentinel", "keep").ok());
  ASSERT_TRUE(write_file(outside + "/inner/sentinel", "keep").ok());
  ::chmod((outside + "/inner").c_str(), 0500);
  const std::string tree = scratch.at("tree");
  ASSERT_TRUE(create_dir_all(tree + "/sub").ok());
  // One link to a directory, one to a file and one dangling link: each must be unlinked without
  // its target being touched.
  ASSERT_EQ(::symlink(outside.c_str(), (tree + "/link-to-dir").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/sentinel").c_str(), (tree + "/sub/link-to-file").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent", (tree + "/dangling").c_str()), 0);

  EXPECT_TRUE(remove_tree(tree).ok());
  EXPECT_FALSE(path_exists(tree));
  EXPECT_EQ(text(read_file(outside + "/sentinel").value()), "keep");
  EXPECT_EQ(text(read_file(outside + "/inner/sentinel").value()), "keep");
  struct stat info;
  ASSERT_EQ(::stat((outside + "/inner").c_str(), &info), 0);
  // Only the permission bits are compared; the file type is masked off.
  EXPECT_EQ(info.st_mode & 07777, 0500u) << "the mode of a directory behind a link is untouched";
}

TEST(RemoveTree, RootThatIsALinkIsRemovedAsALink) {
  Scratch scratch;
  ASSERT_TRUE(create_dir_all(scratch.at("target")).ok());
  ASSERT_TRUE(write_file(scratch.at("target/sentinel"), "keep").ok());
  ASSERT_EQ(::symlink(scratch.at("target").c_str(), scratch.at("link").c_str()), 0);
  EXPECT_TRUE(remove_tree(scratch.at("link")).ok());
  struct stat info;
  // lstat failing shows that the link itself is gone, while the check below shows that its
  // target's contents survive.
  EXPECT_NE(::lstat(scratch.at("link").c_str(), &info), 0);
  EXPECT_TRUE(path_exists(scratch.at("target/sentinel")));
}

TEST(RemoveTree, VeryDeepTree) {
  Scratch scratch;
  const std::string root = scratch.at("deep");
  ASSERT_TRUE(create_dir_all(root).ok());
  // Built through descriptors: the full path is far beyond PATH_MAX.
  FileDescriptor current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int depth = 0; depth < 5000; ++depth) {
    ASSERT_EQ(::mkdirat(current.get(), "d", 0700), 0) << depth;
    // A file is added at depth 0, 1000, 2000, 3000 and 4000, so some levels are not empty.
    if (depth % 1000 == 0) {
      FileDescriptor file(::openat(current.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
      ASSERT_TRUE(file.is_open());
    }
    current = FileDescriptor(::openat(current.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(current.is_open()) << depth;
  }
  // The build's last descriptor is released before counting, so it is not part of `before`.
  current.reset();
  // Removed in a child whose descriptor limit is far below the depth, so a walk that kept a
  // descriptor per level would fail there.
  const std::size_t before = open_descriptor_count();
  // The removal runs in a fork so that the lowered descriptor limit does not affect the test
  // process.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Soft and hard limit are both before + 48, which leaves about 48 spare descriptors for 5000
    // levels.
    const rlimit limit{before + 48, before + 48};
    // Exit codes 10, 11 and 12 tell the parent whether setrlimit, the removal or the descriptor
    // count failed. _exit skips atexit handlers and stdio flushing, so the child does not run the
    // test framework's shutdown.
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(10);
    if (!remove_tree(root).ok()) ::_exit(11);
    ::_exit(open_descriptor_count() == before ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(path_exists(root));
}

TEST(RemoveTree, OddNames) {
  Scratch scratch;
  const std::string tree = scratch.at("odd");
  const std::string names[] = {"new\nline", "bad\xff\xfe", " leading space", "-dash",
                               "...",       "tab\there",   "\xe2\x86\x92"};
  for (const std::string& name : names) {
    ASSERT_TRUE(create_dir_all(tree + "/" + name + "/inner").ok()) << name;
    ASSERT_TRUE(write_file(tree + "/" + name + "/inner/" + name, name).ok()) << name;
    ASSERT_TRUE(write_file(tree + "/file " + name, name).ok()) << name;
  }
  EXPECT_TRUE(remove_tree(tree).ok());
  EXPECT_FALSE(path_exists(tree));
}

TEST(RemoveTree, MissingPathIsNotFound) {
  Scratch scratch;
  auto removed = remove_tree(scratch.at("missing"));
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().code(), ENOENT);
}

// Builds directories the owner locked itself out of, then removes them, as the user given.
// As root permissions would not matter, so the work runs in a child that has dropped them.
TEST(RemoveTree, DirectoriesWithoutPermissionsOfTheirOwner) {
  // Under /tmp, which every user can reach, whatever TMPDIR says.
  Scratch scratch("/tmp");
  const std::string tree = scratch.at("locked");
  // As root, the work needs another identity, since permissions would not stop root.
  const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
  const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
  if (::geteuid() == 0) {
    // mkdtemp makes the scratch directory 0700 and owned by root, so it is opened up for the
    // child, which has dropped root.
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  }

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // setgroups and setgid have to come before setuid, because after setuid the process can no
    // longer change its groups.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)) {
      ::_exit(10);
    }
    // A child that is still root would bypass permissions and prove nothing, so it stops with exit
    // code 11.
    if (::geteuid() == 0) ::_exit(11);
    if (!create_dir_all(tree + "/none/inner/deeper").ok()) ::_exit(12);
    if (!write_file(tree + "/none/inner/deeper/file", "x").ok()) ::_exit(13);
    if (!create_dir_all(tree + "/read-only").ok()) ::_exit(14);
    if (!write_file(tree + "/read-only/file", "x").ok()) ::_exit(15);
    if (!create_dir_all(tree + "/write-only/sub").ok()) ::_exit(16);
    ::chmod((tree + "/none/inner/deeper").c_str(), 0);
    ::chmod((tree + "/none/inner").c_str(), 0);
    ::chmod((tree + "/none").c_str(), 0);
    ::chmod((tree + "/read-only").c_str(), 0500);
    ::chmod((tree + "/write-only").c_str(), 0300);
    ::chmod(tree.c_str(), 0500);
    if (!remove_tree(tree).ok()) ::_exit(20);
    ::_exit(path_exists(tree) ? 21 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // If remove_tree fails to remove it, the Scratch destructor's chmod -R and rm still clean up.
  EXPECT_FALSE(path_exists(tree));
}

// ---- Console stand-in ---------------------------------------------------------------------

// Runs the console calls with standard output on a new terminal, or on a pipe, and returns
// what standard output received; "calls misreported" when the calls did not say that there
// is a console exactly when standard output is a terminal, that its attributes are unknown
// and that none were set.
std::string console_output(bool on_terminal, std::uint16_t attributes) {
  int reader = -1;
  int writer = -1;
  if (on_terminal) {
    // With a pty, reader is the master side and writer the terminal side that the child uses as
    // stdout.
    if (::openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  } else {
    int ends[2];
    if (::pipe(ends) != 0) return "pipe failed";
    reader = ends[0];
    writer = ends[1];
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(writer, STDOUT_FILENO);
    const bool as_expected = console_is_terminal() == on_terminal &&
                             !console_text_attributes().has_value() &&
                             !console_set_text_attributes(attributes);
    ::_exit(as_expected ? 0 : 1);
  }
  ::close(writer);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::string received;
  char buffer[256];
  for (;;) {
    pollfd ready{reader, POLLIN, 0};
    // A poll with no timeout takes only what is already buffered and never blocks, which matters
    // on a pty master.
    if (::poll(&ready, 1, 0) <= 0) break;
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    // Ends on end of file from the pipe, or on an error such as the one a pty master returns once
    // its other side is closed.
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(reader);
  // The misreport check comes after the drain, so reader is closed on both paths.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "calls misreported";
  return received;
}

// A terminal without a terminfo entry gets no escape sequences: fixed ones would force white
// on black whatever the terminal's own colours are.
TEST(Console, AttributesWriteNothingOnATerminalOrAPipe) {
  for (const bool on_terminal : {true, false}) {
    // Various attribute values; each must produce no output at all.
    for (const std::uint16_t attributes : {0x07, 0x0c, 0x02, 0x1e, 0xf9}) {
      EXPECT_EQ(console_output(on_terminal, attributes), "")
          << (on_terminal ? "terminal, " : "pipe, ") << attributes;
    }
  }
}

// ---- Environment and identity -------------------------------------------------------------

TEST(Environment, UnsetInvalidAndValidValues) {
  ::setenv("PLATFORM_TEST_VALUE", "caf\xc3\xa9", 1);
  EXPECT_EQ(env_var("PLATFORM_TEST_VALUE"), "caf\xc3\xa9");
  ::setenv("PLATFORM_TEST_VALUE", "bad\xff", 1);
  // env_var rejects this value and returns nullopt, yet the variable counts as set, so
  // env_var_is_set is the way to tell the two apart.
  EXPECT_EQ(env_var("PLATFORM_TEST_VALUE"), std::nullopt);
  EXPECT_TRUE(env_var_is_set("PLATFORM_TEST_VALUE"));
  ::setenv("PLATFORM_TEST_VALUE", "", 1);
  // An empty value is returned as "", not as nullopt.
  EXPECT_EQ(env_var("PLATFORM_TEST_VALUE"), "");
  ::unsetenv("PLATFORM_TEST_VALUE");
  EXPECT_EQ(env_var("PLATFORM_TEST_VALUE"), std::nullopt);
  EXPECT_FALSE(env_var_is_set("PLATFORM_TEST_VALUE"));
}

TEST(Identity, PidClocksAndProcessors) {
  EXPECT_EQ(current_pid(), static_cast<std::uint32_t>(::getpid()));
  const auto nanos = unix_time_nanos();
  ASSERT_TRUE(nanos.has_value());
  const std::int64_t seconds = unix_time_seconds();
  // The subtraction is unsigned, so it wraps to a huge number if seconds were behind. It therefore
  // checks that the seconds, read after the nanoseconds, equal them or are 1 ahead: nanos at 99.9
  // s gives 99, seconds 100 gives 1.
  EXPECT_LE(static_cast<std::uint64_t>(seconds) - *nanos / 1'000'000'000u, 1u);
  ASSERT_TRUE(available_parallelism().has_value());
  EXPECT_GE(*available_parallelism(), 1u);
}

}  // namespace
}  // namespace harness::platform
