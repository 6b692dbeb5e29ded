// The Windows platform layer's process side against the real system (or wine): environment,
// error texts, clocks, standard streams, terminal detection and the console.
#include <windows.h>
// windows.h first: these depend on its definitions.
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/os_error.h"
#include "platform/platform.h"
#include "platform/windows/internal.h"

namespace harness::platform {
namespace {

// Sets (or, with nullptr, removes) an environment variable for one scope and puts the old
// value back.
class ScopedEnv {
 public:
  // Reads the current value before setting the new one so the destructor can put it back.
  // GetEnvironmentVariableW returns 0 both for a missing variable and for an empty one, so the
  // last error is cleared first and then checked to tell the two apart. The buffer is large enough
  // for any value the call can return in one pass.
  ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
    std::vector<wchar_t> buffer(32768);
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A length above zero, or a zero length without ERROR_ENVVAR_NOT_FOUND, means the variable
    // existed, possibly empty. In that case the old value is kept, and an empty value stays
    // distinct from an absent one.
    if (length > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
      old_ = std::wstring(buffer.data(), length);
    }
    ::SetEnvironmentVariableW(name, value);
  }
  // With no saved value the name is passed with nullptr, which removes the variable again instead
  // of leaving it set to an empty string.
  ~ScopedEnv() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is stored, so the name string must outlive the object. Every use here passes
  // a literal.
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

// Points a standard handle elsewhere for one scope.
class ScopedStdHandle {
 public:
  // The previous handle is read before it is replaced. When two of these are stacked for different
  // streams, each one restores only its own stream.
  ScopedStdHandle(DWORD which, HANDLE handle) : which_(which), old_(::GetStdHandle(which)) {
    ::SetStdHandle(which, handle);
  }
  ~ScopedStdHandle() { ::SetStdHandle(which_, old_); }
  ScopedStdHandle(const ScopedStdHandle&) = delete;
  ScopedStdHandle& operator=(const ScopedStdHandle&) = delete;

 private:
  DWORD which_;
  HANDLE old_;
};

// A file in the temporary directory, deleted when closed.
class TempFile {
 public:
  // GetTempFileNameW with a zero unique number creates an empty file under a fresh name.
  // CreateFileW then reopens that file with CREATE_ALWAYS and FILE_FLAG_DELETE_ON_CLOSE, so the
  // file disappears when the handle closes in the destructor.
  TempFile() {
    wchar_t directory[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, directory);
    ::GetTempFileNameW(directory, L"plt", 0, name);
    path_ = name;
    handle_ = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // EXPECT rather than ASSERT: a failure is recorded but the object is still constructed with
    // whatever handle came back.
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
  }
  ~TempFile() { ::CloseHandle(handle_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  HANDLE handle() const { return handle_; }
  // Writes through the handle leave the file pointer at the end, so the pointer is rewound to the
  // start first. Chunks are then appended until ReadFile fails or reports zero bytes, which is end
  // of file.
  std::string content() const {
    std::string bytes;
    ::SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(handle_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      bytes.append(buffer, got);
    }
    return bytes;
  }

 private:
  std::wstring path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

TEST(WindowsEnv, ReadsUnicodeValues) {
  const ScopedEnv set(L"GOLDEN_LIVE_PLATFORM_TEST", L"v\u00E4rde \u65E5\u672C");
  EXPECT_EQ(env_var("GOLDEN_LIVE_PLATFORM_TEST"), "v\xC3\xA4rde \xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_TRUE(env_var_is_set("GOLDEN_LIVE_PLATFORM_TEST"));
}

// A 5000-character value must come back whole and not truncated.
TEST(WindowsEnv, LongValues) {
  const std::wstring long_value(5000, L'x');
  const ScopedEnv set(L"GOLDEN_LIVE_PLATFORM_TEST", long_value.c_str());
  EXPECT_EQ(env_var("GOLDEN_LIVE_PLATFORM_TEST"), std::string(5000, 'x'));
}

// An unset variable yields nullopt and is not set. An empty one yields "" and counts as set.
TEST(WindowsEnv, UnsetAndEmptyAreToldApart) {
  {
    const ScopedEnv unset(L"GOLDEN_LIVE_PLATFORM_TEST", nullptr);
    EXPECT_EQ(env_var("GOLDEN_LIVE_PLATFORM_TEST"), std::nullopt);
    EXPECT_FALSE(env_var_is_set("GOLDEN_LIVE_PLATFORM_TEST"));
  }
  {
    const ScopedEnv empty(L"GOLDEN_LIVE_PLATFORM_TEST", L"");
    EXPECT_EQ(env_var("GOLDEN_LIVE_PLATFORM_TEST"), "");
    EXPECT_TRUE(env_var_is_set("GOLDEN_LIVE_PLATFORM_TEST"));
  }
}

// A high surrogate followed by an ordinary character is not valid UTF-16. env_var therefore gives
// nullopt even though env_var_is_set still reports the variable as present.
TEST(WindowsEnv, AnUnpairedSurrogateIsNoValue) {
  const wchar_t value[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  const ScopedEnv set(L"GOLDEN_LIVE_PLATFORM_TEST", value);
  EXPECT_EQ(env_var("GOLDEN_LIVE_PLATFORM_TEST"), std::nullopt);
  EXPECT_TRUE(env_var_is_set("GOLDEN_LIVE_PLATFORM_TEST"));
  const wchar_t low_alone[] = {static_cast<wchar_t>(0xDC00), 0};
  // Nested over the first ScopedEnv on the same name. Destruction runs in reverse order, so the
  // original value is what remains at the end.
  const ScopedEnv set_low(L"GOLDEN_LIVE_PLATFORM_TEST", low_alone);
  EXPECT_EQ(env_var("GOLDEN_LIVE_PLATFORM_TEST"), std::nullopt);
}

// HOME is set to a decoy and must be ignored. USERPROFILE wins when present; otherwise HOMEDRIVE
// and HOMEPATH are joined; with neither, the result is nullopt.
TEST(WindowsHomeDir, UserProfileThenHomeDriveAndPath) {
  const ScopedEnv home(L"HOME", L"C:\\not-the-home");
  {
    const ScopedEnv profile(L"USERPROFILE", L"C:\\Users\\tester");
    EXPECT_EQ(home_dir(), "C:\\Users\\tester");
  }
  // From here to the end of the test, USERPROFILE is absent, so the later checks exercise the
  // fallback paths.
  const ScopedEnv no_profile(L"USERPROFILE", nullptr);
  {
    const ScopedEnv drive(L"HOMEDRIVE", L"D:");
    const ScopedEnv path(L"HOMEPATH", L"\\homes\\tester");
    EXPECT_EQ(home_dir(), "D:\\homes\\tester");
  }
  const ScopedEnv no_drive(L"HOMEDRIVE", nullptr);
  const ScopedEnv no_path(L"HOMEPATH", nullptr);
  EXPECT_EQ(home_dir(), std::nullopt);
}

// The message must be non-empty and carry no trailing CR, LF or space. display appends " (os error
// N)", and describe gives the debug form built from the code, the kind and that same message.
TEST(WindowsOsError, FileNotFound) {
  const OsError error(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(error.kind_name(), "NotFound");
  const std::string message = error.message();
  EXPECT_FALSE(message.empty());
  EXPECT_FALSE(message.ends_with('\n') || message.ends_with('\r') || message.ends_with(' '))
      << message;
  EXPECT_EQ(error.display(), message + " (os error 2)");
  EXPECT_EQ(error.describe(), "Os { code: 2, kind: NotFound, message: \"" + message + "\" }");
}

TEST(WindowsOsError, Kinds) {
  EXPECT_EQ(error_kind_name(ERROR_PATH_NOT_FOUND), "NotFound");
  EXPECT_EQ(error_kind_name(ERROR_ACCESS_DENIED), "PermissionDenied");
  EXPECT_EQ(error_kind_name(ERROR_SHARING_VIOLATION), "ResourceBusy");
  EXPECT_EQ(error_kind_name(ERROR_ALREADY_EXISTS), "AlreadyExists");
  EXPECT_EQ(error_kind_name(ERROR_FILE_EXISTS), "AlreadyExists");
  EXPECT_EQ(error_kind_name(ERROR_DIRECTORY), "NotADirectory");
  EXPECT_EQ(error_kind_name(ERROR_DIR_NOT_EMPTY), "DirectoryNotEmpty");
  EXPECT_EQ(error_kind_name(ERROR_BROKEN_PIPE), "BrokenPipe");
  EXPECT_EQ(error_kind_name(ERROR_OPERATION_ABORTED), "Interrupted");
  EXPECT_EQ(error_kind_name(ERROR_INVALID_PARAMETER), "InvalidInput");
  EXPECT_EQ(error_kind_name(WAIT_TIMEOUT), "TimedOut");
  EXPECT_EQ(error_kind_name(ERROR_NOT_ENOUGH_MEMORY), "OutOfMemory");
  EXPECT_EQ(error_kind_name(ERROR_DISK_FULL), "StorageFull");
  EXPECT_EQ(error_kind_name(ERROR_FILENAME_EXCED_RANGE), "InvalidFilename");
  EXPECT_EQ(error_kind_name(ERROR_CALL_NOT_IMPLEMENTED), "Unsupported");
  EXPECT_EQ(error_kind_name(ERROR_WRITE_PROTECT), "ReadOnlyFilesystem");
  EXPECT_EQ(error_kind_name(ERROR_NOT_SAME_DEVICE), "CrossesDevices");
  // A code outside the mapping falls back to "Uncategorized".
  EXPECT_EQ(error_kind_name(ERROR_INVALID_HANDLE), "Uncategorized");
}

TEST(WindowsOsError, MessagesAndLastError) {
  EXPECT_FALSE(error_message(ERROR_ACCESS_DENIED).empty());
  // Both calls must return some text. The second code is not one of the named constants used
  // above.
  EXPECT_FALSE(error_message(0x2FFFFFFF).empty());
  ::SetLastError(ERROR_ACCESS_DENIED);
  // last_os_error reads the thread's last error, so nothing may run between SetLastError and this
  // call.
  const OsError last = last_os_error();
  EXPECT_EQ(last.code(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(last.kind_name(), "PermissionDenied");
}

// Each clock reading is bracketed by std::time calls made just before and just after. The whole
// seconds from both functions must fall inside that bracket.
TEST(WindowsProcess, IdentityAndClocks) {
  EXPECT_EQ(current_pid(), ::GetCurrentProcessId());
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  const std::int64_t seconds = unix_time_seconds();
  const auto nanos = unix_time_nanos();
  const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  ASSERT_TRUE(nanos.has_value());
  EXPECT_GE(static_cast<std::int64_t>(*nanos / 1'000'000'000u), before);
  EXPECT_LE(static_cast<std::int64_t>(*nanos / 1'000'000'000u), after);
  // Finer than whole seconds.
  std::uint64_t previous = *unix_time_nanos();
  bool moved_within_second = false;
  // Up to 1000 samples are taken, stopping at the first one that rose by less than a second. A
  // clock with only whole-second steps would never pass. For example, readings of 5.000000000 s
  // and then 5.015625000 s differ by 15,625,000 ns, which counts.
  for (int i = 0; i < 1000 && !moved_within_second; ++i) {
    const std::uint64_t now = *unix_time_nanos();
    moved_within_second = now > previous && now - previous < 1'000'000'000u;
    previous = now;
  }
  EXPECT_TRUE(moved_within_second);
}

TEST(WindowsProcess, AvailableParallelism) {
  const auto count = available_parallelism();
  ASSERT_TRUE(count.has_value());
  EXPECT_GE(*count, 1u);
}

// GetThreadDescription is looked up at run time, so the test still loads where kernel32 lacks it.
// The cast passes through void (*)() to turn the GetProcAddress result into the typed pointer.
TEST(WindowsProcess, ThreadName) {
  using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto get_description =
      reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void (*)()>(
          ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  // The name is set before the skip, so set_current_thread_name runs even where it cannot be read
  // back. The UTF-8 bytes must arrive as the single wide character U+00FC.
  set_current_thread_name("worker-\xC3\xBC");
  if (get_description == nullptr) GTEST_SKIP() << "no GetThreadDescription on this system";
  PWSTR description = nullptr;
  ASSERT_TRUE(SUCCEEDED(get_description(::GetCurrentThread(), &description)));
  EXPECT_EQ(std::wstring(description), L"worker-\u00FC");
  ::LocalFree(description);
}

// With both streams pointed at disk files, neither counts as a terminal or a console. Attribute
// reads give nullopt and attribute writes fail.
TEST(WindowsStandardStreams, ExactBytesToFiles) {
  const TempFile out;
  const TempFile err;
  {
    const ScopedStdHandle redirect_out(STD_OUTPUT_HANDLE, out.handle());
    const ScopedStdHandle redirect_err(STD_ERROR_HANDLE, err.handle());
    EXPECT_FALSE(stdout_is_terminal());
    EXPECT_FALSE(console_is_terminal());
    EXPECT_EQ(console_text_attributes(), std::nullopt);
    EXPECT_FALSE(console_set_text_attributes(0x1E));
    // An incomplete UTF-8 sequence at the end of one write is no reason to hold bytes back
    // from a file.
    ASSERT_TRUE(write_stdout("line\n\xE6\x97").ok());
    // The \xA5 completes the sequence cut at the end of the previous write. The CRLF and the
    // invalid \xff byte must reach the file untranslated.
    ASSERT_TRUE(write_stdout("\xA5 crlf\r\n\xff").ok());
    ASSERT_TRUE(write_stderr("err\n").ok());
  }
  // The files are read after the redirection scope ends but while they are still open. Comparing
  // exact bytes shows that nothing was converted or held back.
  EXPECT_EQ(out.content(), "line\n\xE6\x97\xA5 crlf\r\n\xff");
  EXPECT_EQ(err.content(), "err\n");
}

// A null handle and INVALID_HANDLE_VALUE must both make writes fail rather than silently succeed.
TEST(WindowsStandardStreams, MissingHandleIsAnError) {
  {
    const ScopedStdHandle none(STD_OUTPUT_HANDLE, nullptr);
    EXPECT_FALSE(write_stdout("x").ok());
    EXPECT_FALSE(stdout_is_terminal());
  }
  {
    const ScopedStdHandle invalid(STD_ERROR_HANDLE, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(write_stderr("x").ok());
  }
}

TEST(WindowsStandardStreams, StdioIsBinary) {
  if (::GetStdHandle(STD_OUTPUT_HANDLE) == nullptr) GTEST_SKIP() << "started without stdout";
  // _setmode answers with the mode it replaces: binary since start-up.
  EXPECT_EQ(_setmode(_fileno(stdout), _O_BINARY), _O_BINARY);
  EXPECT_EQ(_setmode(_fileno(stderr), _O_BINARY), _O_BINARY);
}

// A named pipe's server end and a client handle to it.
struct PipePair {
  // The server end is inbound only and allows a single instance with 4096-byte buffers. The client
  // opens the same name for writing, so the client handle is the write end.
  explicit PipePair(const std::wstring& name) {
    server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                                PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096,
                                4096, 0, nullptr);
    EXPECT_NE(server, INVALID_HANDLE_VALUE) << last_os_error().describe();
    client = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(client, INVALID_HANDLE_VALUE) << last_os_error().describe();
  }
  // The client is closed before the server.
  ~PipePair() {
    ::CloseHandle(client);
    ::CloseHandle(server);
  }
  PipePair(const PipePair&) = delete;
  PipePair& operator=(const PipePair&) = delete;

  HANDLE server = INVALID_HANDLE_VALUE;
  HANDLE client = INVALID_HANDLE_VALUE;
};

// Builds a name in the local pipe namespace, \\.\pipe\.
std::wstring pipe_name(const std::wstring& last_component) {
  return L"\\\\.\\pipe\\" + last_component;
}

// Whether this system gives a pipe's name through GetFileInformationByHandleEx at all.
bool pipe_names_readable(HANDLE handle) {
  // FILE_NAME_INFO ends in a one-element name array, so extra WCHARs follow it to leave room for
  // the name. The buffer is zeroed, so FileNameLength stays 0 unless the call fills it in.
  struct {
    FILE_NAME_INFO info;
    WCHAR rest[260];
  } buffer{};
  return ::GetFileInformationByHandleEx(handle, FileNameInfo, &buffer, sizeof buffer) &&
         buffer.info.FileNameLength > 0;
}

// The process id is appended to each name so that single-instance pipes from concurrent runs do
// not collide.
TEST(WindowsTerminalDetection, MsysPtyPipeNames) {
  const std::wstring unique = std::to_wstring(::GetCurrentProcessId());
  const PipePair msys(pipe_name(L"msys-1888ae32e00d56aa-pty0-from-master-" + unique));
  if (!pipe_names_readable(msys.client)) {
    GTEST_SKIP() << "this system does not give pipe names through GetFileInformationByHandleEx";
  }
  EXPECT_TRUE(is_msys_pty_pipe(msys.client));
  // The server end carries the same name, so it is recognised as well.
  EXPECT_TRUE(is_msys_pty_pipe(msys.server));
  const PipePair cygwin(pipe_name(L"cygwin-1888ae32e00d56aa-pty3-to-master-" + unique));
  EXPECT_TRUE(is_msys_pty_pipe(cygwin.client));

  const PipePair other(pipe_name(L"something-else-" + unique));
  EXPECT_FALSE(is_msys_pty_pipe(other.client));
  // The name lacks the -ptyN part, so it must be rejected.
  const PipePair no_pty(pipe_name(L"msys-1888ae32e00d56aa-from-master-" + unique));
  EXPECT_FALSE(is_msys_pty_pipe(no_pty.client));
  // The msys- prefix does not start the name, so this one is rejected too.
  const PipePair pty_not_first(pipe_name(L"x-msys-1888ae32e00d56aa-pty0-" + unique));
  EXPECT_FALSE(is_msys_pty_pipe(pty_not_first.client));

  // Standard output on such a pipe counts as a terminal; on another pipe it does not.
  {
    // stdout_is_terminal treats standard output on such a pipe as a terminal even though it is no
    // console.
    const ScopedStdHandle redirect(STD_OUTPUT_HANDLE, msys.client);
    EXPECT_TRUE(stdout_is_terminal());
  }
  {
    const ScopedStdHandle redirect(STD_OUTPUT_HANDLE, other.client);
    EXPECT_FALSE(stdout_is_terminal());
  }
}

// A disk file and an anonymous pipe, which has no such name, are never taken for msys pipes.
TEST(WindowsTerminalDetection, FilesAndAnonymousPipesAreNoTerminal) {
  const TempFile file;
  EXPECT_FALSE(is_msys_pty_pipe(file.handle()));
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  EXPECT_FALSE(is_msys_pty_pipe(write_end));
  ::CloseHandle(read_end);
  ::CloseHandle(write_end);
}

// GetConsoleMode succeeds only on console handles, so its result serves as the console test.
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

// Standard output and error on a console screen buffer for one scope: the process's console
// when it has one, else one made for the scope. Wine started without a terminal has none
// and cannot make a working one.
class ConsoleOutput {
 public:
  // The standard handles are saved before anything changes so the destructor can restore them.
  // AllocConsole is tried only when CONOUT$ did not open a console and the process has no console
  // window; the non-console handle is closed before reopening.
  ConsoleOutput()
      : out_(::GetStdHandle(STD_OUTPUT_HANDLE)), err_(::GetStdHandle(STD_ERROR_HANDLE)) {
    screen_ = open_screen();
    if (!is_console(screen_) && ::GetConsoleWindow() == nullptr && ::AllocConsole()) {
      allocated_ = true;
      if (screen_ != INVALID_HANDLE_VALUE) ::CloseHandle(screen_);
      screen_ = open_screen();
    }
    // Without a console the standard handles stay untouched and ok() reports false, so callers
    // skip.
    if (!is_console(screen_)) return;
    ::SetStdHandle(STD_OUTPUT_HANDLE, screen_);
    ::SetStdHandle(STD_ERROR_HANDLE, screen_);
  }
  // The standard handles are restored before the screen handle is closed, so they never refer to a
  // closed handle. FreeConsole runs only for a console this object allocated.
  ~ConsoleOutput() {
    ::SetStdHandle(STD_OUTPUT_HANDLE, out_);
    ::SetStdHandle(STD_ERROR_HANDLE, err_);
    if (screen_ != INVALID_HANDLE_VALUE) ::CloseHandle(screen_);
    if (allocated_) ::FreeConsole();
  }
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  bool ok() const { return is_console(screen_); }
  HANDLE screen() const { return screen_; }

 private:
  static HANDLE open_screen() {
    return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }

  HANDLE out_;
  HANDLE err_;
  bool allocated_ = false;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
};

// Reads length characters starting at column 0 of the given row, then shrinks the string to the
// count actually read.
std::wstring screen_text(HANDLE screen, SHORT row, DWORD length) {
  std::wstring text(length, L'\0');
  DWORD read = 0;
  ::ReadConsoleOutputCharacterW(screen, text.data(), length, COORD{0, row}, &read);
  text.resize(read);
  return text;
}

TEST(WindowsConsole, TextGoesThroughTheConsoleAsUnicode) {
  const ConsoleOutput console;
  if (!console.ok()) GTEST_SKIP() << "no working console here (wine has none without a terminal)";
  EXPECT_TRUE(stdout_is_terminal());
  EXPECT_TRUE(console_is_terminal());

  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(console.screen(), &info));
  // The cursor row is taken before writing, so the text is looked for on the row where it lands.
  const SHORT row = info.dwCursorPosition.Y;
  // "日本 ü" with each character cut between two writes.
  ASSERT_TRUE(write_stdout("\xE6").ok());
  // The bytes are split so that each of the three non-ASCII characters spans two writes. On a
  // console, write_stdout must hold trailing incomplete bytes until the next write completes them,
  // unlike with files.
  ASSERT_TRUE(write_stdout("\x97\xA5\xE6\x9C").ok());
  ASSERT_TRUE(write_stdout("\xAC \xC3").ok());
  ASSERT_TRUE(write_stdout("\xBC|").ok());
  // Five UTF-16 units are expected: the two CJK characters, a space, ü and the bar.
  EXPECT_EQ(screen_text(console.screen(), row, 5), L"\u65E5\u672C \u00FC|");
}

// The original attributes are restored at the end so that later output on the console keeps its
// colours.
TEST(WindowsConsole, TextAttributes) {
  const ConsoleOutput console;
  if (!console.ok()) GTEST_SKIP() << "no working console here (wine has none without a terminal)";
  const auto original = console_text_attributes();
  ASSERT_TRUE(original.has_value());
  EXPECT_TRUE(console_set_text_attributes(0x1E));
  EXPECT_EQ(console_text_attributes(), std::optional<std::uint16_t>(0x1E));
  EXPECT_TRUE(console_set_text_attributes(*original));
  EXPECT_EQ(console_text_attributes(), original);
}

}  // namespace
}  // namespace harness::platform
