// Threads on Windows: started through the C runtime, counted by the process's affinity and
// named for debuggers.
#include <windows.h>
// windows.h first: this depends on its definitions.
#include <process.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "platform/thread.h"
#include "platform/windows/internal.h"

namespace harness::platform {

std::optional<std::size_t> available_parallelism() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    // The masks cover one processor group; an unrestricted process on a machine with
    // several groups may use them all.
    if (process_mask != system_mask || ::GetActiveProcessorGroupCount() <= 1) {
      return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process_mask)));
    }
  }
  const DWORD all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (all > 0) return static_cast<std::size_t>(all);
  return std::nullopt;
}

void set_current_thread_name(std::string_view name) {
  // Windows 10 1607 and later; debuggers of older systems see no names.
  using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const SetThreadDescriptionFunction set_description = [] {
    auto found =
        system_function<SetThreadDescriptionFunction>(L"kernel32.dll", "SetThreadDescription");
    if (found == nullptr) {
      found =
          system_function<SetThreadDescriptionFunction>(L"kernelbase.dll", "SetThreadDescription");
    }
    return found;
  }();
  if (set_description == nullptr) return;
  const std::wstring wide = to_wide(name);
  set_description(::GetCurrentThread(), wide.c_str());
}

namespace {

unsigned __stdcall run_thread_entry(void* entry) {
  const ThreadEntry& what = *static_cast<const ThreadEntry*>(entry);
  what.run(what.argument);
  return 0;
}

bool is_thread_limit(DWORD code) {
  return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ||
         code == ERROR_MAX_THRDS_REACHED || code == ERROR_COMMITMENT_LIMIT;
}

}  // namespace

Result<Thread, ThreadStartError> Thread::start(const ThreadEntry& entry) {
  // Through the C runtime, which sets up what C and C++ code in the thread needs.
  const std::uintptr_t handle =
      ::_beginthreadex(nullptr, 0, run_thread_entry, const_cast<ThreadEntry*>(&entry), 0, nullptr);
  if (handle == 0) {
    // The runtime may fail before the system is asked: then only its own memory ran out.
    DWORD code = ::GetLastError();
    if (code == ERROR_SUCCESS) code = ERROR_NOT_ENOUGH_MEMORY;
    return ThreadStartError{is_thread_limit(code), OsError(static_cast<int>(code))};
  }
  return Thread(handle);
}

Thread::Thread(Thread&& other) noexcept
    : native_(other.native_), joinable_(std::exchange(other.joinable_, false)) {}

Thread::~Thread() {
  if (joinable_) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
}

void Thread::join() {
  const auto handle = reinterpret_cast<HANDLE>(native_);
  ::WaitForSingleObject(handle, INFINITE);
  ::CloseHandle(handle);
  joinable_ = false;
}

}  // namespace harness::platform
