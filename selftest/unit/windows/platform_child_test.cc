// The Windows run_child against the real system (or wine), with child_probe.exe from the same
// directory as the child, and the environment block's merge as a pure function.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_command_builder.h"
#include "platform/platform.h"
#include "platform/windows/internal.h"
#include "windows/scratch_dir.h"

namespace harness::platform {
namespace {

using testing::Command;

using Clock = std::chrono::steady_clock;

// Tests run_child on Windows by launching child_probe.exe from this program's directory in modes
// that echo arguments, environment and working directory, write large output, sleep, crash, start
// a grandchild, or hand a pipe handle back to this process, then comparing what returns. Commands
// are built with testing::Command, whose env, dir and timeout calls chain and which is passed
// where a ChildCommand is taken. run() turns a failure to start into a test failure plus an empty
// result, while tests of start errors call run_child directly to read the error code. The
// environment-block helpers are tested as pure functions on blocks built by block_of.
std::string text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Unlike a path that keeps its separator, this erases from the last separator itself, so the
// directory has no trailing backslash and probe_path adds \child_probe.exe.
std::string directory_of_this_program() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  path.erase(path.find_last_of(L"\\/"));
  return to_utf8(path);
}

std::string probe_path() {
  return directory_of_this_program() + "\\child_probe.exe";
}

std::string with_forward_slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string with_backslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// This file's scratch directories.
struct Scratch : testing::Scratch {
  Scratch() : testing::Scratch("platform_child_test.", Removal::BestEffort) {}
};

// The first argument picks the probe's mode; the rest are that mode's arguments.
Command probe(std::vector<std::string> args) {
  return Command(probe_path(), std::move(args));
}

// A time-out is not a failure here, because several tests expect one and check timed_out
// themselves.
ChildResult run(const ChildCommand& command) {
  auto result = run_child(command);
  EXPECT_TRUE(result.ok()) << result.error().describe();
  return result.ok() ? std::move(result).value() : ChildResult{};
}

// True once no process has the id any more, or the one that has it has ended.
bool process_is_gone(DWORD pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  const bool ended = ::WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- The environment block -----------------------------------------------------------------

std::wstring block_of(std::vector<std::wstring> entries) {
  // Builds a block in the Windows layout: each entry followed by a NUL, then one more NUL. An
  // empty list gets two NULs, so block_of({}) is L"\0\0", and {L"A=1"} gives L"A=1\0\0".
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  if (entries.empty()) block += L'\0';
  return block + L'\0';
}

// A name ends at the first '=' after the first character, so "=C:=C:\work" is named "=C:" and
// "A=b=c" is named "A". An empty value still has a name, and both an empty block and a null
// pointer give no entries.
TEST(EnvironmentBlock, EntriesAndNames) {
  const std::wstring block = block_of({L"=C:=C:\\work", L"Path=C:\\bin", L"EMPTY=", L"A=b=c"});
  const std::vector<std::wstring> entries = environment_entries(block.c_str());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(environment_entry_name(entries[0]), L"=C:");
  EXPECT_EQ(environment_entry_name(entries[1]), L"Path");
  EXPECT_EQ(environment_entry_name(entries[2]), L"EMPTY");
  EXPECT_EQ(environment_entry_name(entries[3]), L"A");
  EXPECT_TRUE(environment_entries(block_of({}).c_str()).empty());
  EXPECT_TRUE(environment_entries(nullptr).empty());
}

// Each case passes inherited entries and ordered name and value additions to
// merged_environment_block. The result is sorted case-insensitively; an addition replaces an
// inherited entry whose name matches in any case and keeps its own spelling; the last of repeated
// additions wins; entries starting with '=' sort first; empty values and '=' inside a value are
// kept.
TEST(EnvironmentBlock, MergeTable) {
  using Additions = std::vector<std::pair<std::wstring, std::wstring>>;
  const struct {
    const char* what;
    std::vector<std::wstring> inherited;
    Additions additions;
    std::vector<std::wstring> expected;
  } cases[] = {
      {"nothing at all", {}, {}, {}},
      {"inherited only, sorted", {L"b=2", L"A=1", L"c=3"}, {}, {L"A=1", L"b=2", L"c=3"}},
      {"an addition joins in order", {L"A=1", L"C=3"}, {{L"B", L"2"}}, {L"A=1", L"B=2", L"C=3"}},
      {"an addition overrides whatever the case",
       {L"Home=C:\\Users\\me", L"PATH=x"},
       {{L"HOME", L"C:\\sandbox"}},
       {L"HOME=C:\\sandbox", L"PATH=x"}},
      {"of repeated additions the last wins, by its own spelling",
       {L"VAR=old"},
       {{L"var", L"first"}, {L"Other", L"o"}, {L"Var", L"last"}},
       {L"Other=o", L"Var=last"}},
      {"drive directories are kept and sort first",
       {L"Path=p", L"=C:=C:\\work", L"=D:=D:\\"},
       {{L"HOME", L"h"}},
       {L"=C:=C:\\work", L"=D:=D:\\", L"HOME=h", L"Path=p"}},
      {"empty values stay", {L"EMPTY="}, {{L"ADDED", L""}}, {L"ADDED=", L"EMPTY="}},
      {"values may hold '='", {}, {{L"EQ", L"a=b"}}, {L"EQ=a=b"}},
      // '_' sorts after the letters once they are taken as capitals: "A_B" after "AB".
      {"case-insensitive ordinal order",
       {L"a_b=1", L"AB=2", L"ab_=3", L"A=4"},
       {},
       {L"A=4", L"AB=2", L"ab_=3", L"a_b=1"}},
      {"non-ASCII names and values",
       {L"Z=z"},
       {{L"\u00c9T\u00c9", L"\u2192"}},
       {L"Z=z", L"\u00c9T\u00c9=\u2192"}},
  };
  // The case's description is streamed, so a failing row can be named.
  for (const auto& c : cases) {
    EXPECT_EQ(merged_environment_block(c.inherited, c.additions), block_of(c.expected)) << c.what;
  }
}

// ---- Child processes ---------------------------------------------------------------------

TEST(RunChild, ChildWithoutOutputGivesEmptyStreams) {
  const ChildResult result = run(probe({"exit", "0"}));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.signal, 0);
  EXPECT_FALSE(result.timed_out);
  EXPECT_TRUE(result.stdout_bytes.empty());
  EXPECT_TRUE(result.stderr_bytes.empty());
}

// 3221225477 is 0xC0000005 written in decimal. The probe returns it as an ordinary exit code, and
// it must come back as the negative int with the same bits.
TEST(RunChild, ExitCodesAreSigned32BitNumbers) {
  EXPECT_EQ(run(probe({"exit", "7"})).exit_code, 7);
  EXPECT_EQ(run(probe({"exit", "-7"})).exit_code, -7);
  // A crash status that the program returns itself.
  EXPECT_EQ(run(probe({"exit", "3221225477"})).exit_code, static_cast<int>(0xC0000005u));
}

// Arguments that a careless command line would split, unquote or change: spaces, an empty string,
// quotes, backslashes before a quote or at the end, a tab, a newline, blanks only, non-ASCII
// UTF-8, and cmd and environment metacharacters.
const std::vector<std::string> kAwkwardArguments = {
    "one two",
    "",
    "\"quoted\"",
    "back\\slash",
    "trailing\\",
    "trailing two\\\\",
    "\\\\server\\share\\",
    "quote\\\"after backslash",
    "\\\"",
    "tab\there",
    "new\nline",
    "  ",
    "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80",
    "&|<>^%PATH%!",
};

// Ends every argument with '|', including the last, so an empty argument still shows: {"", "a"}
// gives "|a|".
std::string joined(const std::vector<std::string>& args) {
  std::string expected;
  for (const std::string& argument : args) expected += argument + "|";
  return expected;
}

// In args mode the probe prints the arguments its C runtime parsed; in shell-args mode it parses
// them with CommandLineToArgvW. Both parsers must recover every argument byte for byte.
TEST(RunChild, ArgumentsArriveUnchangedInTheCRuntime) {
  std::vector<std::string> args = {"args"};
  args.insert(args.end(), kAwkwardArguments.begin(), kAwkwardArguments.end());
  const ChildResult result = run(probe(args));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(text(result.stdout_bytes), joined(kAwkwardArguments));
}

TEST(RunChild, ArgumentsArriveUnchangedInCommandLineToArgvW) {
  std::vector<std::string> args = {"shell-args"};
  args.insert(args.end(), kAwkwardArguments.begin(), kAwkwardArguments.end());
  const ChildResult result = run(probe(args));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(text(result.stdout_bytes), joined(kAwkwardArguments));
}

TEST(RunChild, ProgramPathWithForwardSlashes) {
  const ChildResult result = run(Command(with_forward_slashes(probe_path()), {"args", "x"}));
  EXPECT_EQ(text(result.stdout_bytes), "x|");
}

// The probe is copied into a directory and under a file name that contain spaces and non-ASCII
// characters. CopyFileW's final TRUE makes the copy fail if the target already exists.
TEST(RunChild, ProgramPathWithSpacesAndNonAsciiNames) {
  Scratch scratch;
  const std::string dir = scratch.at("dir with spaces \xc3\xa9");
  ASSERT_TRUE(create_dir_all(dir).ok());
  const std::string copy = join_path(dir, "probe copy \xe2\x86\x92.exe");
  ASSERT_TRUE(::CopyFileW(to_wide(probe_path()).c_str(), to_wide(copy).c_str(), TRUE));
  const ChildResult result = run(Command(copy, {"args", "x y"}));
  EXPECT_EQ(text(result.stdout_bytes), "x y|");
}

// 4194304 bytes of 'e' go to stderr before "after" goes to stdout. The two pipes must be drained
// together, or a child blocked on a full stderr pipe would never write its stdout.
TEST(RunChild, LargeStandardErrorBeforeStandardOutputArrivesWhole) {
  const ChildResult result = run(probe({"spew", "4194304"}));
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_EQ(result.stderr_bytes.size(), 4194304u);
  EXPECT_TRUE(std::all_of(result.stderr_bytes.begin(), result.stderr_bytes.end(),
                          [](std::uint8_t b) { return b == 'e'; }));
  EXPECT_EQ(text(result.stdout_bytes), "after");
}

// The child's standard input must already be at its end, so a child that reads it finishes instead
// of waiting.
TEST(RunChild, StandardInputIsAtEndAtOnce) {
  EXPECT_EQ(text(run(probe({"stdin"})).stdout_bytes), "eof");
}

// The parent holds Platform_Test_Overridden, and the additions set the same name three times in
// differing case. The child must see only the last value, "new"; env-count must find one variable
// of that name, not two spellings; and the parent's own environment must keep "old" and gain
// nothing.
TEST(RunChild, EnvironmentAdditionsOverrideWhateverTheCaseForTheChildOnly) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"PLATFORM_TEST_INHERITED", L"from parent"));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"Platform_Test_Overridden", L"old"));
  const ChildResult result = run(
      probe({"env", "PLATFORM_TEST_INHERITED", "PLATFORM_TEST_OVERRIDDEN", "PLATFORM_TEST_ADDED"})
          .env("PLATFORM_TEST_OVERRIDDEN", "first")
          .env("PLATFORM_TEST_ADDED", "new value \xe2\x86\x92")
          .env("platform_test_overridden", "new"));
  EXPECT_EQ(text(result.stdout_bytes), "from parent|new|new value \xe2\x86\x92|");
  const ChildResult count =
      run(probe({"env-count", "PLATFORM_TEST_OVERRIDDEN"}).env("PLATFORM_TEST_OVERRIDDEN", "x"));
  EXPECT_EQ(text(count.stdout_bytes), "1");
  EXPECT_EQ(env_var("PLATFORM_TEST_OVERRIDDEN"), "old");
  EXPECT_FALSE(env_var_is_set("PLATFORM_TEST_ADDED"));
  ::SetEnvironmentVariableW(L"PLATFORM_TEST_INHERITED", nullptr);
  ::SetEnvironmentVariableW(L"Platform_Test_Overridden", nullptr);
}

// An empty name, a name holding '=', and a name or value with an embedded NUL must each be refused
// with ERROR_INVALID_PARAMETER, and so must an argument containing a NUL. The length-3 std::string
// constructor keeps the NUL that a plain literal would stop at.
TEST(RunChild, EnvironmentAdditionThatCannotBeAVariableIsAnError) {
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"", "x"}, {"A=B", "x"}, {std::string("A\0B", 3), "x"}, {"A", std::string("x\0y", 3)}}) {
    auto result = run_child(probe({"exit", "0"}).env(name, value));
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error().code(), ERROR_INVALID_PARAMETER) << name;
  }
  auto nul_argument = run_child(probe({"args", std::string("a\0b", 3)}));
  ASSERT_FALSE(nul_argument.ok());
  EXPECT_EQ(nul_argument.error().code(), ERROR_INVALID_PARAMETER);
}

// Whichever slash the working directory is given with, the child reports it with backslashes.
TEST(RunChild, WorkingDirectoryIsHonouredWithEitherSlash) {
  Scratch scratch;
  const std::string dir = scratch.at("sub dir");
  ASSERT_TRUE(create_dir_all(dir).ok());
  EXPECT_EQ(text(run(probe({"cwd"}).dir(with_forward_slashes(dir))).stdout_bytes),
            with_backslashes(dir));
  EXPECT_EQ(text(run(probe({"cwd"}).dir(with_backslashes(dir))).stdout_bytes),
            with_backslashes(dir));
}

// The test builds a path from the current directory up to the drive root and back down to the
// probe, then runs it from a directory twelve levels deeper, so only resolving against the
// caller's directory finds it. The current directory and the probe must both start with a drive
// letter and colon, on the same drive regardless of case.
TEST(RunChild, RelativeProgramIsFoundFromTheCallersDirectory) {
  std::wstring cwd(32768, L'\0');
  cwd.resize(::GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
  const std::string here = with_backslashes(to_utf8(cwd));
  const std::string program = probe_path();
  if (here.size() < 2 || program.size() < 2 || here[1] != ':' || program[1] != ':' ||
      std::toupper(static_cast<unsigned char>(here[0])) !=
          std::toupper(static_cast<unsigned char>(program[0]))) {
    GTEST_SKIP() << "the current directory and the probe are not on one drive";
  }
  // Up to the drive's root, then down to the probe.
  std::string relative;
  for (std::size_t i = 3; i < here.size(); ++i) {
    if (here[i] == '\\') relative += "..\\";
  }
  if (here.size() > 3) relative += "..\\";
  relative += program.substr(3);
  Scratch scratch;
  // A working directory deeper than ours: the same relative path would miss from there.
  std::string deep = scratch.path();
  for (int i = 0; i < 12; ++i) deep += "\\d";
  ASSERT_TRUE(create_dir_all(deep).ok());
  const ChildResult result = run(Command(relative, {"args", "ran"}).dir(deep));
  EXPECT_EQ(text(result.stdout_bytes), "ran|");
}

// A missing program fails with ERROR_FILE_NOT_FOUND, and so does a bare name that does not resolve
// as a path.
TEST(RunChild, MissingProgramIsAnError) {
  Scratch scratch;
  auto result = run_child(Command(scratch.at("no-such-program.exe")));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), ERROR_FILE_NOT_FOUND);
  // A bare name is a path too: it is never searched for on PATH.
  auto bare = run_child(Command("no-such-program-on-path-either.exe").dir(scratch.path()));
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(bare.error().code(), ERROR_FILE_NOT_FOUND);
  auto searched = run_child(Command("cmd.exe", {"/c", "exit 0"}));
  EXPECT_FALSE(searched.ok()) << "cmd.exe was found on PATH";
}

// A file named .exe that holds only text fails with ERROR_BAD_EXE_FORMAT.
TEST(RunChild, FileThatIsNotAnExecutableIsAnError) {
  Scratch scratch;
  ASSERT_TRUE(write_file(scratch.at("text.exe"), "just some text\r\n").ok());
  auto result = run_child(Command(scratch.at("text.exe")));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), ERROR_BAD_EXE_FORMAT);
}

// Only script.bat is ever written. SCRIPT.CMD and "script.cmd . ." name no file, so getting
// ERROR_BAD_EXE_FORMAT for them rather than ERROR_FILE_NOT_FOUND shows that refusal goes by the
// name, in any case and with trailing dots and spaces ignored. The "a&b" argument is one that cmd
// would split.
TEST(RunChild, BatchFilesAreRefusedRatherThanRunThroughCmd) {
  Scratch scratch;
  for (const char* name : {"script.bat", "SCRIPT.CMD", "script.bat.", "script.cmd . ."}) {
    ASSERT_TRUE(write_file(scratch.at("script.bat"), "@echo ran\r\n").ok());
    auto result = run_child(Command(scratch.at(name), {"a&b"}));
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error().code(), ERROR_BAD_EXE_FORMAT) << name;
  }
}

// A working directory that does not exist fails with ERROR_DIRECTORY.
TEST(RunChild, MissingWorkingDirectoryIsAnError) {
  Scratch scratch;
  auto result = run_child(probe({"exit", "0"}).dir(scratch.at("missing")));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code(), ERROR_DIRECTORY);
}

// The exit code must be the exception's code, and an abort must end with 3.
TEST(RunChild, CrashingChildGivesItsExceptionCode) {
  // Under wine the crash also starts winedbg, whose report lands on the child's output.
  EXPECT_EQ(run(probe({"crash", "access-violation"})).exit_code, static_cast<int>(0xC0000005u));
  EXPECT_EQ(run(probe({"crash", "divide"})).exit_code, static_cast<int>(0xC0000094u));
  EXPECT_EQ(run(probe({"crash", "abort"})).exit_code, 3);
}

// Time limits leave a loaded machine (and wine) seconds to start the probe.
constexpr double kTimeLimit = 5;

// The probe starts a grandchild, writes its id to `started`, prints it on stdout, and then waits.
// At the five-second limit both processes must be killed and the run must return within 30
// seconds, keeping the output written before the limit: the id plus a newline.
TEST(RunChild, TimeOutKillsTheChildAndItsGrandchildren) {
  Scratch scratch;
  const std::string started = scratch.at("started");
  const auto start = Clock::now();
  const ChildResult result = run(probe({"grandchild", "60000", started}).timeout(kTimeLimit));
  EXPECT_LT(seconds_since(start), 30);
  EXPECT_TRUE(result.timed_out);
  EXPECT_NE(result.exit_code, 0);
  auto grandchild = read_file(started);
  ASSERT_TRUE(grandchild.ok()) << "the probe did not start its grandchild in time";
  EXPECT_EQ(text(result.stdout_bytes), text(grandchild.value()) + "\n")
      << "the output before the time-out is kept";
  EXPECT_TRUE(process_is_gone(static_cast<DWORD>(std::stoul(text(grandchild.value())))));
}

// A process outside the job holding the child's standard output: this test process, given a
// copy of the handle by the child.
HANDLE escaped_handle(const ChildResult& result) {
  const std::string output = text(result.stdout_bytes);
  if (output.find('\n') == std::string::npos) return nullptr;
  return reinterpret_cast<HANDLE>(
      static_cast<std::uintptr_t>(std::stoull(output.substr(0, output.find('\n')))));
}

// `self` is this process's id, which the probe needs in order to give this process a copy of its
// pipe end. While that copy is open the pipe never reaches end of file, yet run_child must still
// return at the limit. The copy is closed afterwards so it does not outlive the test.
TEST(RunChild, TimeOutDoesNotWaitForAnEscapedHolderOfThePipe) {
  const std::string self = std::to_string(::GetCurrentProcessId());
  const auto start = Clock::now();
  const ChildResult result = run(probe({"escape", self, "60000"}).timeout(kTimeLimit));
  EXPECT_LT(seconds_since(start), 30);
  EXPECT_TRUE(result.timed_out);
  const HANDLE escaped = escaped_handle(result);
  EXPECT_NE(escaped, nullptr);
  EXPECT_NE(text(result.stdout_bytes).find("\nready\n"), std::string::npos);
  if (escaped != nullptr) ::CloseHandle(escaped);
}

// With 0 the probe ends at once, but the escaped copy keeps the pipe open. The run therefore still
// times out, while the exit code is the child's own 0.
TEST(RunChild, ChildThatEndsWhileAnEscapedHolderKeepsThePipeStillTimesOut) {
  const std::string self = std::to_string(::GetCurrentProcessId());
  const ChildResult result = run(probe({"escape", self, "0"}).timeout(kTimeLimit));
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << "the child ended by itself";
  const HANDLE escaped = escaped_handle(result);
  EXPECT_NE(escaped, nullptr);
  if (escaped != nullptr) ::CloseHandle(escaped);
}

TEST(RunChild, ChildWithinItsTimeOutEndsNormally) {
  const ChildResult result = run(probe({"args", "quick"}).timeout(60));
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(text(result.stdout_bytes), "quick|");
}

// Creates an inheritable pipe in this process and gives the child the value of its write end. Had
// the child inherited that handle, writing "leaked" through it would put bytes in the pipe.
// PeekNamedPipe must find none, and the probe must report "failed".
TEST(RunChild, ChildInheritsNoHandleBesidesItsStandardStreams) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, &inheritable, 0));
  const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(write_end));
  const ChildResult result = run(probe({"write-handle", value, "leaked"}));
  DWORD available = 0;
  ASSERT_TRUE(::PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(available, 0u) << "the child wrote into an inheritable pipe of ours";
  EXPECT_EQ(text(result.stdout_bytes), "failed");
  ::CloseHandle(read_end);
  ::CloseHandle(write_end);
}

// Counted by trying every handle value up to a bound rather than with GetProcessHandleCount,
// which wine answers with 0. Handle values are reused lowest first, so they stay small.
std::size_t open_handle_count() {
  // Handle values are multiples of 4, so this tries every value from 4 to 65532, 16383 in all, and
  // counts those GetHandleInformation accepts.
  std::size_t count = 0;
  for (std::uintptr_t value = 4; value < (1u << 16); value += 4) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

// The commands are a run that succeeds, one with a time limit and a lot of output, and three that
// fail to start for different reasons. After one warm-up round, three more rounds must leave the
// count unchanged.
TEST(RunChild, LeavesNoHandleBehindWhetherTheChildStartsOrNot) {
  Scratch scratch;
  ASSERT_TRUE(write_file(scratch.at("text.exe"), "just some text\r\n").ok());
  const std::vector<ChildCommand> commands = {
      probe({"args", "x"}),
      probe({"spew", "100000"}).timeout(60),
      Command(scratch.at("missing.exe")),
      Command(scratch.at("text.exe")),
      probe({"exit", "0"}).dir(scratch.at("missing")),
  };
  // Once first: the system may keep handles of its own from a first use.
  for (const ChildCommand& command : commands) (void)run_child(command);
  const std::size_t before = open_handle_count();
  for (int round = 0; round < 3; ++round) {
    for (const ChildCommand& command : commands) (void)run_child(command);
  }
  EXPECT_EQ(open_handle_count(), before);
}

// A child holding another run's pipe would keep that run waiting until it ends: short runs
// started next to long ones must each end about as soon as their own child does.
TEST(RunChild, ParallelChildrenDoNotHoldEachOthersPipes) {
  // Two threads each run three 2500 ms sleeps, while four threads loop on quick exits until those
  // finish. More than eight quick runs must complete and none may take 1.5 seconds or more, which
  // a quick run kept waiting on a long child's pipe would exceed.
  constexpr int kLongChildMilliseconds = 2500;
  std::atomic<bool> long_runs_done{false};
  std::atomic<int> short_runs{0};
  std::vector<double> slowest(4, 0);
  std::vector<std::thread> short_threads;
  for (std::size_t t = 0; t < slowest.size(); ++t) {
    // Each short thread writes only its own slot of `slowest`, which is read only after the joins,
    // so no lock is needed.
    short_threads.emplace_back([&, t] {
      while (!long_runs_done.load()) {
        const auto start = Clock::now();
        auto result = run_child(probe({"exit", "0"}));
        slowest[t] = std::max(slowest[t], seconds_since(start));
        // A failed start ends that thread, so the short_runs count comes out low instead of the
        // loop spinning.
        if (!result.ok()) return;
        ++short_runs;
      }
    });
  }
  std::vector<std::thread> long_threads;
  for (int t = 0; t < 2; ++t) {
    long_threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) {
        (void)run_child(probe({"sleep", std::to_string(kLongChildMilliseconds)}));
      }
    });
  }
  for (std::thread& thread : long_threads) thread.join();
  long_runs_done = true;
  for (std::thread& thread : short_threads) thread.join();
  EXPECT_GT(short_runs.load(), 8);
  EXPECT_LT(*std::max_element(slowest.begin(), slowest.end()), 1.5);
}

}  // namespace
}  // namespace harness::platform
