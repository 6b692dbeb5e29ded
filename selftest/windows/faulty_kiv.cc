// Stands in for kiv in the Windows end-to-end tests of golden_live. Every run is the real
// kiv's (FAULTY_KIV_REAL, a Windows path) except the one case that FAULTY_KIV_CASE names, which
// misbehaves as FAULTY_KIV_ACTION says, so that exactly the test of that case must fail:
//   exit-code  the real run, then exit with FAULTY_KIV_EXIT
//   append     the real run, then FAULTY_KIV_STDOUT appended to standard output
//   rewrite    the real run's exit code, with its output replaced by FAULTY_KIV_STDOUT and
//              FAULTY_KIV_STDERR
//   replace    FAULTY_KIV_STDOUT and FAULTY_KIV_STDERR, then exit with FAULTY_KIV_EXIT
//   crash      FAULTY_KIV_STDOUT, then an access violation nobody handles
//   flood      a megabyte on standard error before the real run
//   hang       FAULTY_KIV_STDOUT and FAULTY_KIV_STDERR, then sleeps for good
//   orphan     leaves a copy of itself sleeping with both output streams, writes
//              FAULTY_KIV_STDOUT and FAULTY_KIV_STDERR and exits with FAULTY_KIV_EXIT; the
//              copy's command line carries FAULTY_KIV_MARKER, so a caller can find it
// Output texts are UTF-8; FAULTY_KIV_STDOUT_HEX and FAULTY_KIV_STDERR_HEX, when set, give the
// bytes in hexadecimal instead, for bytes that are no text (an environment holds UTF-16).
// When it cannot do as told, it exits 98 with the reason on standard error and, when
// FAULTY_KIV_LOG names a file, appended to that file too.
//
// With FAULTY_KIV_STRICT=1 every run first checks what golden_live must give it (sandbox
// environment, settings file, working directory, empty standard input, the session record's
// process id) and exits 99 with "STRICT: ..." on standard error when something is off.
//
// The real kiv inherits this program's own standard handles, as the POSIX stand-in's exec
// hands over its descriptors: its output reaches golden_live untouched, and it runs in the
// same job, so whatever golden_live does to this program's job reaches it too.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace {

namespace platform = harness::platform;

constexpr int kBadSetUp = 98;
constexpr int kStrictFailure = 99;
// The orphan's first argument; no case of golden_live starts with it.
constexpr std::string_view kHoldArgument = "faulty-kiv-hold";

std::string utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size);
  return result;
}

std::string env_or_empty(const std::string& name) {
  return platform::env_var(name).value_or("");
}

// The log file, because golden_live shows a run's standard error only for some failures.
[[noreturn]] void give_up(int status, const std::string& message) {
  (void)platform::write_stderr(message + "\n");
  if (const auto log = platform::env_var("FAULTY_KIV_LOG")) {
    const HANDLE file =
        ::CreateFileW(wide(*log).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      const std::string line = message + "\n";
      DWORD written = 0;
      ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
      ::CloseHandle(file);
    }
  }
  ::ExitProcess(static_cast<UINT>(status));
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// The bytes FAULTY_KIV_<STREAM> (or its _HEX form) asks for; empty when neither is set.
std::string output_text(const std::string& stream) {
  const std::string name = "FAULTY_KIV_" + stream;
  if (const auto hex = platform::env_var(name + "_HEX")) {
    const auto bytes = from_hex(*hex);
    if (!bytes) give_up(kBadSetUp, "faulty_kiv: " + name + "_HEX is not hexadecimal");
    return *bytes;
  }
  return env_or_empty(name);
}

int exit_status_from(const std::string& name) {
  const std::string text = env_or_empty(name);
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') give_up(kBadSetUp, "faulty_kiv: " + name + " is no number");
  return static_cast<int>(value);
}

void write_out(const std::string& bytes) {
  (void)platform::write_stdout(bytes);
}

void write_err(const std::string& bytes) {
  (void)platform::write_stderr(bytes);
}

// The arguments after the program's own name, as UTF-8.
std::vector<std::string> arguments() {
  int count = 0;
  wchar_t** parsed = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (parsed == nullptr) give_up(kBadSetUp, "faulty_kiv: cannot read the command line");
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(utf8(parsed[i]));
  ::LocalFree(parsed);
  return args;
}

// Everything of this program's command line after its own name, exactly as golden_live
// quoted it, so the real kiv gets the very same arguments. The name ends at the closing
// quote when it starts with one, else at the first space or tab.
std::wstring raw_arguments() {
  const std::wstring_view line = ::GetCommandLineW();
  std::size_t end = 0;
  if (!line.empty() && line[0] == L'"') {
    end = line.find(L'"', 1);
    end = end == std::wstring_view::npos ? line.size() : end + 1;
  } else {
    end = line.find_first_of(L" \t");
    if (end == std::wstring_view::npos) end = line.size();
  }
  return std::wstring(line.substr(end));
}

bool contains(const std::string& path, std::string_view needle) {
  const auto bytes = platform::read_file(path);
  if (!bytes.ok()) return false;
  const std::string text(bytes.value().begin(), bytes.value().end());
  return text.find(needle) != std::string::npos;
}

std::string case_of(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& arg : args) joined += (joined.empty() ? "" : " ") + arg;
  const std::string mok_home = env_or_empty("MOK_HOME");
  if (joined == "live list") return "list";
  if (joined == "live foobar") return "unknown_cmd";
  if (joined == "live pulse-wait 10") return "pulse_wait";
  if (joined == "live list-psyches") return "list_psyches";
  if (joined == "live clear-psyche testid") return "clear_psyche";
  if (joined == "live psyche-download testid") {
    return platform::path_exists(mok_home + "\\psyches\\tracked\\agents\\testid\\live_context.md")
               ? "download_exists"
               : "download_none";
  }
  if (joined == "live fork ghost-src ghost-new") return "fork_no_context";
  if (joined == "live fork ../etc/passwd safe-new") return "fork_invalid_src";
  if (joined == "live pick-spec --resolve ../etc/passwd") return "resolve";
  if (joined == "live pick-spec") {
    const std::string registry = ".claude\\LIVE_AGENT_IDS.json";
    if (!platform::path_exists(registry)) return "zero_agents";
    if (platform::path_exists(mok_home + "\\kivery\\gorse\\ready")) return "all_online";
    if (contains(registry, "deployah")) return "three_offline";
    return "one_offline";
  }
  return "other";
}

// ---- Strict checks ------------------------------------------------------------------------

[[noreturn]] void strict_fail(const std::string& what) {
  give_up(kStrictFailure, "STRICT: " + what);
}

std::wstring full_path(const std::wstring& path) {
  std::wstring full(32768, L'\0');
  const DWORD length =
      ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return full;
}

// Paths name the same place when their full forms agree, ignoring case as the file system
// does.
bool same_place(const std::string& a, const std::string& b) {
  const std::wstring full_a = full_path(wide(a));
  const std::wstring full_b = full_path(wide(b));
  return ::CompareStringOrdinal(full_a.c_str(), static_cast<int>(full_a.size()), full_b.c_str(),
                                static_cast<int>(full_b.size()), TRUE) == CSTR_EQUAL;
}

std::string current_dir() {
  std::wstring dir(32768, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
  dir.resize(length);
  return utf8(dir);
}

bool is_sandbox_name(std::string_view name) {
  if (name.size() != 10 || name.substr(0, 4) != ".tmp") return false;
  for (const char c : name.substr(4)) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

std::optional<DWORD> parent_pid() {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<DWORD> parent;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == ::GetCurrentProcessId()) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  ::CloseHandle(snapshot);
  return parent;
}

bool standard_input_is_empty() {
  char byte = 0;
  DWORD got = 0;
  // End of input reads as zero bytes, or as a broken pipe for a pipe whose writer is gone.
  if (!::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr)) return true;
  return got == 0;
}

void check_strict(const std::string& this_case) {
  const std::string home = env_or_empty("HOME");
  if (home.empty()) strict_fail("HOME is not set");
  if (env_or_empty("USERPROFILE") != home) strict_fail("USERPROFILE differs from HOME");
  if (env_or_empty("MOK_HOME") != home + "\\.mok") strict_fail("MOK_HOME is not HOME\\.mok");
  const std::size_t slash = home.find_last_of('\\');
  if (slash == std::string::npos || !is_sandbox_name(home.substr(slash + 1))) {
    strict_fail("HOME is not a sandbox: " + home);
  }
  if (const auto temp = platform::env_var("FAULTY_KIV_EXPECTED_TEMP")) {
    if (!same_place(home.substr(0, slash), *temp)) {
      strict_fail("HOME is not in the temporary directory: " + home);
    }
  }
  std::string p = env_or_empty("KIV_BINARY");
  for (char& c : p) c = c == '\\' ? '/' : c;
  const std::string expected =
      R"({"env":{"KIV":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})";
  const auto settings = platform::read_file(home + "\\.claude\\settings.json");
  if (!settings.ok() || std::string(settings.value().begin(), settings.value().end()) != expected) {
    strict_fail("settings.json differs");
  }
  if (!standard_input_is_empty()) strict_fail("standard input was not empty");
  const bool in_repo = this_case.starts_with("fork_") || this_case == "zero_agents" ||
                       this_case == "one_offline" || this_case == "three_offline" ||
                       this_case == "all_online" || this_case == "resolve";
  if (in_repo) {
    if (!same_place(current_dir(), home + "\\repo")) strict_fail("not started in repo");
  } else if (!same_place(current_dir(), env_or_empty("FAULTY_KIV_EXPECTED_CWD"))) {
    strict_fail("working directory changed: " + current_dir());
  }
  const std::string session = env_or_empty("MOK_HOME") + "\\kivery\\gorse\\info.json";
  if (platform::path_exists(session)) {
    const auto parent = parent_pid();
    if (!parent || !contains(session, "\"pid\":" + std::to_string(*parent) + ",")) {
      strict_fail("session record does not name the test process");
    }
  }
}

// ---- Running the real kiv and the orphan ----------------------------------------------------

HANDLE inheritable(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return handle;
}

// Starts a program with the given standard output and error and this program's standard
// input; the caller owns the returned process handle.
HANDLE start(const std::wstring& program, std::wstring command_line, HANDLE output, HANDLE error) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &info)) {
    give_up(kBadSetUp, "faulty_kiv: cannot start " + utf8(program) + ": error " +
                           std::to_string(::GetLastError()));
  }
  ::CloseHandle(info.hThread);
  return info.hProcess;
}

// Runs the real kiv with this program's arguments to its end; its exit code.
int run_real(bool keep_output) {
  const std::wstring real = wide(env_or_empty("FAULTY_KIV_REAL"));
  HANDLE output = inheritable(STD_OUTPUT_HANDLE);
  HANDLE error = inheritable(STD_ERROR_HANDLE);
  HANDLE discard = INVALID_HANDLE_VALUE;
  if (!keep_output) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    discard = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                            OPEN_EXISTING, 0, nullptr);
    output = error = discard;
  }
  const HANDLE process = start(real, L"\"" + real + L"\"" + raw_arguments(), output, error);
  if (discard != INVALID_HANDLE_VALUE) ::CloseHandle(discard);
  ::WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  return static_cast<int>(code);
}

void leave_orphan() {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::wstring marker = wide(env_or_empty("FAULTY_KIV_MARKER"));
  const std::wstring line = L"\"" + self + L"\" " + wide(kHoldArgument) + L" m" + marker;
  ::CloseHandle(start(self, line, inheritable(STD_OUTPUT_HANDLE), inheritable(STD_ERROR_HANDLE)));
}

[[noreturn]] void crash() {
  // The address comes from a volatile, so the compiler cannot see that it is null and put a
  // trap instruction of its own in place of the access.
  volatile std::uintptr_t address = 0;
  *reinterpret_cast<volatile int*>(address) = 1;
  ::ExitProcess(kBadSetUp);
}

}  // namespace

int main() {
  const std::vector<std::string> args = arguments();
  if (!args.empty() && args[0] == kHoldArgument) {
    ::Sleep(1000 * 1000);
    return 0;
  }
  if (env_or_empty("FAULTY_KIV_REAL").empty()) {
    give_up(kBadSetUp, "faulty_kiv: FAULTY_KIV_REAL must name the real kiv");
  }
  const std::string this_case = case_of(args);
  if (env_or_empty("FAULTY_KIV_STRICT") == "1") check_strict(this_case);
  if (this_case != env_or_empty("FAULTY_KIV_CASE")) return run_real(true);

  const std::string action = env_or_empty("FAULTY_KIV_ACTION");
  if (action == "exit-code") {
    run_real(true);
    return exit_status_from("FAULTY_KIV_EXIT");
  }
  if (action == "append") {
    const int status = run_real(true);
    write_out(output_text("STDOUT"));
    return status;
  }
  if (action == "rewrite") {
    const int status = run_real(false);
    write_err(output_text("STDERR"));
    write_out(output_text("STDOUT"));
    return status;
  }
  if (action == "replace") {
    write_err(output_text("STDERR"));
    write_out(output_text("STDOUT"));
    return exit_status_from("FAULTY_KIV_EXIT");
  }
  if (action == "crash") {
    write_out(output_text("STDOUT"));
    crash();
  }
  if (action == "flood") {
    write_err(std::string(std::size_t{1} << 20, 'x'));
    return run_real(true);
  }
  if (action == "hang") {
    write_out(output_text("STDOUT"));
    write_err(output_text("STDERR"));
    ::Sleep(INFINITE);
    return 97;
  }
  if (action == "orphan") {
    leave_orphan();
    write_out(output_text("STDOUT"));
    write_err(output_text("STDERR"));
    return exit_status_from("FAULTY_KIV_EXIT");
  }
  give_up(kBadSetUp, "faulty_kiv: unknown action " + action);
}
