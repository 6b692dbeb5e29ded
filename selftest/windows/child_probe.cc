// A child for the Windows run_child tests: one program whose first argument picks what it does.
// Output goes through WriteFile, so the bytes arrive exactly as written (no text-mode line
// ends). Built with -municode: wmain's arguments are the C runtime's parse of the command line.
//
//   args A...              each argument in UTF-8, followed by '|'
//   shell-args A...        the same, as CommandLineToArgvW splits the command line
//   exit N                 exits with N (decimal, may be negative or beyond INT_MAX)
//   env NAME...            each variable's value, or <unset>, followed by '|'
//   env-count NAME         how many entries of the environment block have that name (any case)
//   cwd                    the current directory
//   stdin                  "eof" when standard input ends at once, else "data"
//   spew N                 N bytes 'e' on standard error, then "after" on standard output
//   sleep MS               sleeps
//   wait-file START STOP   creates START, then waits for STOP to exist (10 s at most)
//   grandchild MS [START]  starts "sleep MS" holding our output, prints its id (and writes it
//                          to the file START when given), then sleeps MS
//   escape PID MS          duplicates standard output into process PID, prints the handle
//                          value and "ready", then sleeps MS
//   write-handle H TEXT    writes TEXT to the handle numbered H: "wrote" or "failed"
//   crash KIND             access-violation, divide, illegal, privileged, stack-overflow,
//                          abort
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

std::string utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

void write_to(DWORD which, std::string_view bytes) {
  const HANDLE handle = ::GetStdHandle(which);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

void out(std::string_view bytes) {
  write_to(STD_OUTPUT_HANDLE, bytes);
}

long long number(const wchar_t* text) {
  return std::wcstoll(text, nullptr, 10);
}

int print_args(int count, wchar_t** args) {
  for (int i = 0; i < count; ++i) out(utf8(args[i]) + "|");
  return 0;
}

int print_shell_args() {
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (args == nullptr) return 90;
  print_args(count - 2, args + 2);
  ::LocalFree(args);
  return 0;
}

int print_env(int count, wchar_t** names) {
  for (int i = 0; i < count; ++i) {
    wchar_t value[32768];
    ::SetLastError(0);
    const DWORD size = ::GetEnvironmentVariableW(names[i], value, 32768);
    if (size == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
      out("<unset>|");
    } else {
      out(utf8(std::wstring_view(value, size)) + "|");
    }
  }
  return 0;
}

int count_env(const wchar_t* name) {
  wchar_t* block = ::GetEnvironmentStringsW();
  int found = 0;
  const std::wstring_view wanted(name);
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    const std::size_t equals = text.find(L'=', 1);
    const std::wstring_view entry_name = text.substr(0, equals);
    if (::CompareStringOrdinal(entry_name.data(), static_cast<int>(entry_name.size()),
                               wanted.data(), static_cast<int>(wanted.size()),
                               TRUE) == CSTR_EQUAL) {
      ++found;
    }
  }
  ::FreeEnvironmentStringsW(block);
  out(std::to_string(found));
  return 0;
}

int print_cwd() {
  wchar_t path[MAX_PATH * 4];
  const DWORD size = ::GetCurrentDirectoryW(MAX_PATH * 4, path);
  out(utf8(std::wstring_view(path, size)));
  return 0;
}

int read_stdin() {
  char byte = 0;
  DWORD got = 0;
  const BOOL read = ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
  out(read && got == 1 ? "data" : "eof");
  return 0;
}

int spew(long long count) {
  const std::string chunk(64 * 1024, 'e');
  while (count > 0) {
    const auto size = static_cast<std::size_t>(
        count < static_cast<long long>(chunk.size()) ? count : chunk.size());
    write_to(STD_ERROR_HANDLE, std::string_view(chunk).substr(0, size));
    count -= static_cast<long long>(size);
  }
  out("after");
  return 0;
}

bool exists(const wchar_t* path) {
  return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool create_file(const wchar_t* path, std::string_view content = {}) {
  const HANDLE file =
      ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
      written == content.size();
  ::CloseHandle(file);
  return ok;
}

int wait_file(const wchar_t* start, const wchar_t* stop) {
  if (!create_file(start)) return 91;
  for (int i = 0; i < 1000 && !exists(stop); ++i) ::Sleep(10);
  return exists(stop) ? 0 : 92;
}

// Started with our own standard handles, so it holds the pipes as long as it lives.
int grandchild(const wchar_t* milliseconds, const wchar_t* start) {
  wchar_t self[MAX_PATH * 4];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring command_line = L"\"" + std::wstring(self) + L"\" sleep " + milliseconds;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(self, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return 93;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  const std::string id = std::to_string(process.dwProcessId);
  out(id + "\n");
  if (start != nullptr && !create_file(start, id)) return 91;
  ::Sleep(static_cast<DWORD>(number(milliseconds)));
  return 0;
}

// A process outside the child's job gets a handle to the child's standard output, as a
// program that escaped the job would hold it.
int escape(const wchar_t* pid, const wchar_t* milliseconds) {
  const HANDLE target = ::OpenProcess(PROCESS_DUP_HANDLE, FALSE, static_cast<DWORD>(number(pid)));
  if (target == nullptr) return 94;
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_OUTPUT_HANDLE), target, &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    return 95;
  }
  ::CloseHandle(target);
  out(std::to_string(reinterpret_cast<std::uintptr_t>(copy)) + "\nready\n");
  ::Sleep(static_cast<DWORD>(number(milliseconds)));
  return 0;
}

int write_handle(const wchar_t* value, const wchar_t* text) {
  const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number(value)));
  const std::string bytes = utf8(text);
  DWORD written = 0;
  const bool ok =
      ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  out(ok ? "wrote" : "failed");
  return 0;
}

volatile int zero = 0;
volatile int one = 1;
// Far beyond any stack; volatile, so the compiler cannot see the recursion as endless.
volatile long long overflow_depth = 1LL << 40;

// Recursion the compiler can neither flatten nor turn into a loop.
int overflow(volatile char* previous, long long depth) {
  volatile char frame[4096];
  frame[0] = previous != nullptr ? previous[0] : 1;
  if (depth == 0) return frame[0];
  return overflow(frame, depth - 1) + frame[1];
}

int crash(std::wstring_view kind) {
  if (kind == L"access-violation") {
    *static_cast<volatile int*>(nullptr) = 1;
  } else if (kind == L"divide") {
    return one / zero;
  } else if (kind == L"illegal") {
    __builtin_trap();
  } else if (kind == L"privileged") {
    asm volatile("hlt");
  } else if (kind == L"stack-overflow") {
    return overflow(nullptr, overflow_depth);
  } else if (kind == L"abort") {
    std::abort();
  }
  return 96;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 100;
  const std::wstring_view mode = argv[1];
  if (mode == L"args") return print_args(argc - 2, argv + 2);
  if (mode == L"shell-args") return print_shell_args();
  if (mode == L"exit" && argc == 3) return static_cast<int>(number(argv[2]));
  if (mode == L"env") return print_env(argc - 2, argv + 2);
  if (mode == L"env-count" && argc == 3) return count_env(argv[2]);
  if (mode == L"cwd") return print_cwd();
  if (mode == L"stdin") return read_stdin();
  if (mode == L"spew" && argc == 3) return spew(number(argv[2]));
  if (mode == L"sleep" && argc == 3) {
    ::Sleep(static_cast<DWORD>(number(argv[2])));
    return 0;
  }
  if (mode == L"wait-file" && argc == 4) return wait_file(argv[2], argv[3]);
  if (mode == L"grandchild" && (argc == 3 || argc == 4)) {
    return grandchild(argv[2], argc == 4 ? argv[3] : nullptr);
  }
  if (mode == L"escape" && argc == 4) return escape(argv[2], argv[3]);
  if (mode == L"write-handle" && argc == 4) return write_handle(argv[2], argv[3]);
  if (mode == L"crash" && argc == 3) return crash(argv[2]);
  return 101;
}
