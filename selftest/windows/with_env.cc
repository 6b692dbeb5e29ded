// Runs a program with some environment variables changed, for the Windows end-to-end tests:
//   with_env [NAME=VALUE | NAME]... -- PROGRAM [ARGUMENT]...
// NAME=VALUE sets a variable (VALUE may be empty), NAME alone removes it. The program gets
// this program's standard handles and its exit status becomes this program's.
//
// Needed under wine, which replaces TMP and TEMP of the Linux environment with its own
// per-user directory: a run that must use a temporary directory of its own gets it from here.
// windows.h first: shellapi.h builds on it.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <string_view>

namespace {

[[noreturn]] void give_up(std::string_view message) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), message.data(), static_cast<DWORD>(message.size()),
              &written, nullptr);
  ::ExitProcess(125);
}

// Quotes one argument so that the C runtime and CommandLineToArgvW split it back unchanged:
// inside quotes, backslashes are literal except before a quote, where each pair becomes one.
void append_argument(std::wstring& line, std::wstring_view argument) {
  line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

void inherit(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (args == nullptr) give_up("with_env: cannot read the command line\n");
  int index = 1;
  for (; index < count && std::wstring_view(args[index]) != L"--"; ++index) {
    const std::wstring_view setting = args[index];
    const std::size_t equals = setting.find(L'=');
    const std::wstring name(setting.substr(0, equals));
    if (name.empty()) give_up("with_env: a setting without a name\n");
    const bool set = equals == std::wstring_view::npos
                         ? ::SetEnvironmentVariableW(name.c_str(), nullptr)
                         : ::SetEnvironmentVariableW(
                               name.c_str(), std::wstring(setting.substr(equals + 1)).c_str());
    // Removing a variable that is not there is no mistake.
    if (!set && equals != std::wstring_view::npos) give_up("with_env: cannot set a variable\n");
  }
  if (index + 1 >= count)
    give_up("usage: with_env [NAME=VALUE | NAME]... -- PROGRAM [ARGUMENT]...\n");
  const std::wstring program = args[index + 1];
  std::wstring line = L"\"" + program + L"\"";
  for (int i = index + 2; i < count; ++i) append_argument(line, args[i]);
  ::LocalFree(args);

  inherit(STD_INPUT_HANDLE);
  inherit(STD_OUTPUT_HANDLE);
  inherit(STD_ERROR_HANDLE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
    give_up("with_env: cannot start the program: error " + std::to_string(::GetLastError()) + "\n");
  }
  ::CloseHandle(info.hThread);
  ::WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(info.hProcess, &code);
  ::CloseHandle(info.hProcess);
  return static_cast<int>(code);
}
