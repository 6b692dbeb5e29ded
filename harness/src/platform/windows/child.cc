// Child processes on Windows: CreateProcessW on the program itself, never through cmd.exe, in
// a job object of its own, with empty standard input and both output streams on named pipes
// that are drained with overlapped reads while waiting.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/windows/internal.h"

namespace harness::platform {

std::vector<std::wstring> environment_entries(const wchar_t* block) {
  std::vector<std::wstring> entries;
  if (block == nullptr) return entries;
  while (*block != L'\0') {
    std::wstring entry(block);
    block += entry.size() + 1;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::wstring_view environment_entry_name(std::wstring_view entry) {
  return entry.substr(0, entry.find(L'=', 1));
}

namespace {

int compare_names(std::wstring_view a, std::wstring_view b) {
  // Ordinal and ignoring case, as the system compares variable names: no locale in between.
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE);
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return compare_names(a, b) == CSTR_EQUAL;
}

}  // namespace

std::wstring merged_environment_block(
    const std::vector<std::wstring>& inherited,
    const std::vector<std::pair<std::wstring, std::wstring>>& additions) {
  auto is_added = [&](std::wstring_view name, std::size_t from) {
    for (std::size_t i = from; i < additions.size(); ++i) {
      if (same_name(additions[i].first, name)) return true;
    }
    return false;
  };
  std::vector<std::wstring> entries;
  for (const std::wstring& entry : inherited) {
    if (!is_added(environment_entry_name(entry), 0)) entries.push_back(entry);
  }
  for (std::size_t i = 0; i < additions.size(); ++i) {
    if (!is_added(additions[i].first, i + 1)) {
      entries.push_back(additions[i].first + L"=" + additions[i].second);
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::wstring& a, const std::wstring& b) {
                     return compare_names(environment_entry_name(a), environment_entry_name(b)) ==
                            CSTR_LESS_THAN;
                   });
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  // An empty block still needs its two NULs.
  if (entries.empty()) block += L'\0';
  block += L'\0';
  return block;
}

namespace {

using Clock = std::chrono::steady_clock;

// The exit status of a child the harness ends itself (time limit, failed read), as taskkill /f
// leaves it.
constexpr UINT kKilledExitCode = 1;
// The exit status of the children of an interrupted run, as Ctrl-C leaves a console program.
constexpr UINT kInterruptedExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT
constexpr DWORD kPipeBufferSize = 64 * 1024;

// The job and process of each running child by process id, for kill_child_job and
// await_child_job. An entry is removed only after the registry forgot the child, which waits
// for a clean-up in progress: its handles stay valid for as long as the clean-up uses them.
class RunningChildren {
 public:
  struct Entry {
    HANDLE job;
    HANDLE process;
  };

  void add(DWORD pid, Entry entry) {
    std::lock_guard lock(mutex_);
    entries_[pid] = entry;
  }
  void remove(DWORD pid) {
    std::lock_guard lock(mutex_);
    entries_.erase(pid);
  }
  std::optional<Entry> find(int pid) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(static_cast<DWORD>(pid));
    if (found == entries_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::mutex mutex_;
  std::map<DWORD, Entry> entries_;
};

// Never destroyed, like the registry: an interruption may come while statics are destroyed.
RunningChildren& running_children() {
  static auto* const children = new RunningChildren;
  return *children;
}

DWORD milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  // INFINITE is 0xFFFFFFFF; longer waits are taken in turns.
  return left.count() >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left.count());
}

std::wstring backslashed(std::string_view path) {
  std::wstring wide = to_wide(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

bool has_nul(std::wstring_view text) {
  return text.find(L'\0') != std::wstring_view::npos;
}

// CreateProcessW hands a .bat or .cmd file to cmd.exe, whose own parsing of the command line
// would change the arguments (and could run parts of them). The system drops trailing dots
// and spaces from a file name, so they do not hide the extension.
bool is_batch_file(std::wstring_view program) {
  while (!program.empty() && (program.back() == L'.' || program.back() == L' ')) {
    program.remove_suffix(1);
  }
  if (program.size() < 4) return false;
  const std::wstring_view extension = program.substr(program.size() - 4);
  return same_name(extension, L".bat") || same_name(extension, L".cmd");
}

// Quotes one argument as the C runtime and CommandLineToArgvW split command lines: inside
// quotes, backslashes are literal except before a quote, where each pair becomes one.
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
  // Doubled, so that the closing quote stays a quote.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The program's own name is split by simpler rules (up to the next quote, no escapes); a
// path cannot hold a quote.
std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& args) {
  std::wstring line = L"\"" + program + L"\"";
  for (const std::wstring& argument : args) append_argument(line, argument);
  return line;
}

Result<std::wstring> child_environment(
    const std::vector<std::pair<std::string, std::string>>& additions) {
  std::vector<std::pair<std::wstring, std::wstring>> wide;
  for (const auto& [name, value] : additions) {
    std::wstring wide_name = to_wide(name);
    std::wstring wide_value = to_wide(value);
    if (wide_name.empty() || wide_name.find(L'=') != std::wstring::npos || has_nul(wide_name) ||
        has_nul(wide_value)) {
      return OsError(ERROR_INVALID_PARAMETER);
    }
    wide.emplace_back(std::move(wide_name), std::move(wide_value));
  }
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return last_os_error();
  std::vector<std::wstring> inherited = environment_entries(block);
  ::FreeEnvironmentStringsW(block);
  return merged_environment_block(inherited, wide);
}

SECURITY_ATTRIBUTES inheritable() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  return attributes;
}

struct OutputPipe {
  Handle ours;    // read end, overlapped, never inherited
  Handle theirs;  // write end, inheritable, for the child only
};

std::atomic<std::uint64_t> pipe_serial{0};

// A named pipe rather than CreatePipe: only named pipes can be read with overlapped I/O.
Result<OutputPipe> make_output_pipe() {
  for (int attempt = 0;; ++attempt) {
    const std::wstring name =
        L"\\\\.\\pipe\\harness-child-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
        std::to_wstring(pipe_serial.fetch_add(1)) + L"-" + std::to_wstring(::GetTickCount64());
    Handle ours(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
        kPipeBufferSize, 0, nullptr));
    if (!ours.is_open()) {
      const DWORD error = ::GetLastError();
      // Someone else holds the name: draw another.
      if ((error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) && attempt < 16) continue;
      return OsError(static_cast<int>(error));
    }
    SECURITY_ATTRIBUTES attributes = inheritable();
    // Read-attribute access as CreatePipe gives it: programs query their output handles.
    Handle theirs(::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &attributes,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!theirs.is_open()) return last_os_error();
    return OutputPipe{std::move(ours), std::move(theirs)};
  }
}

Result<Handle> make_job() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.is_open()) return last_os_error();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Closing the job ends whatever the child left running; a crash of any of its processes
  // ends that process at once instead of showing the error dialog, which would wait for a
  // user.
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
    return last_os_error();
  }
  return job;
}

// The attribute list that restricts inheritance to the given handles: another thread may be
// starting a child at the same moment, with its own inheritable pipe ends that this child
// must not hold, or that child's reader would wait for this one to end.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::array<HANDLE, 3> handles) : handles_(handles) {}
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles() {
    if (initialized_) ::DeleteProcThreadAttributeList(list());
  }

  Status<> init() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size / sizeof(std::uint64_t) + 1);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) return last_os_error();
    initialized_ = true;
    if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     sizeof handles_, nullptr, nullptr)) {
      return last_os_error();
    }
    return Done{};
  }

  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  // The list must stay where it is, and the handles with it, until the process is created.
  std::array<HANDLE, 3> handles_;
  std::vector<std::uint64_t> storage_;
  bool initialized_ = false;
};

// A started child in its job, and the read ends of its output pipes. Known to the clean-up
// registry from its start until it is destroyed.
class RunningChild {
 public:
  RunningChild(Handle job, Handle process, DWORD pid, Handle stdout_pipe, Handle stderr_pipe)
      : stdout_pipe(std::move(stdout_pipe)),
        stderr_pipe(std::move(stderr_pipe)),
        job_(std::move(job)),
        process_(std::move(process)),
        pid_(pid) {}
  RunningChild(RunningChild&& other) noexcept
      : stdout_pipe(std::move(other.stdout_pipe)),
        stderr_pipe(std::move(other.stderr_pipe)),
        job_(std::move(other.job_)),
        process_(std::move(other.process_)),
        pid_(std::exchange(other.pid_, 0)) {}
  RunningChild& operator=(RunningChild&&) = delete;
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  ~RunningChild() {
    if (pid_ == 0) return;
    // Forgotten while the process handle is still open, so its id cannot have been given to
    // another process; closing the job then ends anything the child left running.
    cleanup_registry().forget_child(static_cast<int>(pid_));
    running_children().remove(pid_);
  }

  void kill(UINT exit_code) { ::TerminateJobObject(job_.get(), exit_code); }

  // True once the child has ended; false when it is still running at the deadline.
  Result<bool> wait(std::optional<Clock::time_point> deadline) {
    for (;;) {
      const DWORD result = ::WaitForSingleObject(
          process_.get(), deadline ? milliseconds_until(*deadline) : INFINITE);
      if (result == WAIT_OBJECT_0) return true;
      if (result != WAIT_TIMEOUT) return last_os_error();
      if (Clock::now() >= *deadline) return false;
    }
  }

  // Ends the child and its job, and waits for the child to end.
  void kill_and_wait(UINT exit_code) {
    kill(exit_code);
    (void)wait(std::nullopt);
  }

  Result<int> exit_code() {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code)) return last_os_error();
    // A crash status such as 0xC0000005 reads as a negative number.
    return static_cast<int>(code);
  }

  Handle stdout_pipe;
  Handle stderr_pipe;

 private:
  Handle job_;
  Handle process_;
  DWORD pid_;
};

Result<RunningChild> start_child(const ChildCommand& command) {
  const std::wstring program = backslashed(command.program);
  if (program.empty() || has_nul(program)) return OsError(ERROR_INVALID_PARAMETER);
  if (is_batch_file(program)) return OsError(ERROR_BAD_EXE_FORMAT);
  std::vector<std::wstring> args;
  args.reserve(command.args.size());
  for (const std::string& argument : command.args) {
    args.push_back(to_wide(argument));
    if (has_nul(args.back())) return OsError(ERROR_INVALID_PARAMETER);
  }
  std::wstring line = command_line(program, args);
  std::optional<std::wstring> working_dir;
  if (command.working_dir) {
    working_dir = backslashed(*command.working_dir);
    if (has_nul(*working_dir)) return OsError(ERROR_INVALID_PARAMETER);
  }
  auto environment = child_environment(command.env_additions);
  if (!environment.ok()) return environment.error();

  auto job = make_job();
  if (!job.ok()) return job.error();
  SECURITY_ATTRIBUTES attributes = inheritable();
  // The NUL device: a read meets end of input at once.
  Handle no_input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &attributes, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!no_input.is_open()) return last_os_error();
  auto out = make_output_pipe();
  if (!out.ok()) return out.error();
  auto err = make_output_pipe();
  if (!err.ok()) return err.error();

  InheritedHandles inherited({no_input.get(), out.value().theirs.get(), err.value().theirs.get()});
  if (auto ready = inherited.init(); !ready.ok()) return ready.error();
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = no_input.get();
  startup.StartupInfo.hStdOutput = out.value().theirs.get();
  startup.StartupInfo.hStdError = err.value().theirs.get();
  startup.lpAttributeList = inherited.list();

  // The child is registered before an interruption can look for it: it starts inside a
  // creation window, and an interruption waits for open windows.
  std::optional<CleanupRegistry::Window> window = cleanup_registry().open_window();
  if (!window) return OsError(ERROR_OPERATION_ABORTED);
  PROCESS_INFORMATION info{};
  // Suspended until it is in its job, so that nothing it starts can be outside the job.
  const BOOL created =
      ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                       environment.value().data(), working_dir ? working_dir->c_str() : nullptr,
                       &startup.StartupInfo, &info);
  if (!created) return last_os_error();
  Handle process(info.hProcess);
  Handle thread(info.hThread);
  // Only the child holds the write ends now: the pipes end when it and its children are gone.
  out.value().theirs.reset();
  err.value().theirs.reset();
  no_input.reset();

  if (!::AssignProcessToJobObject(job.value().get(), process.get())) {
    const OsError error = last_os_error();
    ::TerminateProcess(process.get(), kKilledExitCode);
    ::WaitForSingleObject(process.get(), INFINITE);
    return error;
  }
  running_children().add(info.dwProcessId, {job.value().get(), process.get()});
  window->register_child(static_cast<int>(info.dwProcessId));
  window.reset();
  RunningChild child(std::move(job.value()), std::move(process), info.dwProcessId,
                     std::move(out.value().ours), std::move(err.value().ours));
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const OsError error = last_os_error();
    child.kill_and_wait(kKilledExitCode);
    return error;
  }
  return child;
}

// Reads both pipes until end of input, the deadline, or a read error. A pending read's buffer
// and OVERLAPPED must outlive it, so the drain neither moves nor ends with a read pending.
class OutputDrain {
 public:
  enum class Stop { EndOfInput, Deadline };

  OutputDrain(RunningChild& child, ChildResult& result)
      : streams_{{{&child.stdout_pipe, &result.stdout_bytes},
                  {&child.stderr_pipe, &result.stderr_bytes}}} {}
  OutputDrain(const OutputDrain&) = delete;
  OutputDrain& operator=(const OutputDrain&) = delete;
  ~OutputDrain() {
    for (Stream& stream : streams_) cancel(stream);
  }

  Result<Stop> run(std::optional<Clock::time_point> deadline) {
    for (Stream& stream : streams_) {
      stream.event.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
      if (!stream.event.is_open()) return last_os_error();
      stream.buffer.resize(kPipeBufferSize);
    }
    for (;;) {
      std::array<HANDLE, 2> events{};
      std::array<Stream*, 2> owners{};
      DWORD count = 0;
      for (Stream& stream : streams_) {
        if (stream.pipe->is_open() && !stream.pending) {
          if (auto started = start_read(stream); !started.ok()) return started.error();
        }
        if (stream.pending) {
          events[count] = stream.event.get();
          owners[count++] = &stream;
        }
      }
      if (count == 0) return Stop::EndOfInput;
      const DWORD wait_ms = deadline ? milliseconds_until(*deadline) : INFINITE;
      if (deadline && wait_ms == 0) return Stop::Deadline;
      const DWORD woke = ::WaitForMultipleObjects(count, events.data(), FALSE, wait_ms);
      if (woke == WAIT_TIMEOUT) continue;
      if (woke == WAIT_FAILED) return last_os_error();
      for (DWORD i = 0; i < count; ++i) {
        if (::WaitForSingleObject(owners[i]->event.get(), 0) != WAIT_OBJECT_0) continue;
        if (auto finished = finish_read(*owners[i], false); !finished.ok()) {
          return finished.error();
        }
      }
    }
  }

  // Takes whatever is already in the pipes without waiting for more: after a time-out a
  // process that escaped the job may hold a pipe open forever.
  void take_ready() {
    for (Stream& stream : streams_) {
      cancel(stream);
      while (stream.pipe->is_open()) {
        DWORD available = 0;
        if (!::PeekNamedPipe(stream.pipe->get(), nullptr, 0, nullptr, &available, nullptr) ||
            available == 0) {
          break;
        }
        // With bytes waiting the read completes at once.
        if (!start_read(stream).ok() || !stream.pending || !finish_read(stream, true).ok()) break;
      }
    }
  }

 private:
  struct Stream {
    Stream(Handle* pipe, Bytes* sink) : pipe(pipe), sink(sink) {}
    Handle* pipe;
    Bytes* sink;
    Handle event;
    OVERLAPPED overlapped{};
    std::vector<std::uint8_t> buffer;
    bool pending = false;
  };

  // Starts a read; a read that completes at once still signals the event and is finished
  // like any other.
  static Status<> start_read(Stream& stream) {
    stream.overlapped = OVERLAPPED{};
    stream.overlapped.hEvent = stream.event.get();
    if (::ReadFile(stream.pipe->get(), stream.buffer.data(),
                   static_cast<DWORD>(stream.buffer.size()), nullptr, &stream.overlapped) ||
        ::GetLastError() == ERROR_IO_PENDING) {
      stream.pending = true;
      return Done{};
    }
    const DWORD error = ::GetLastError();
    // Every writer has closed its end.
    if (error == ERROR_BROKEN_PIPE) {
      stream.pipe->reset();
      return Done{};
    }
    return OsError(static_cast<int>(error));
  }

  static Status<> finish_read(Stream& stream, bool wait) {
    DWORD got = 0;
    if (::GetOverlappedResult(stream.pipe->get(), &stream.overlapped, &got, wait)) {
      stream.pending = false;
      // A zero-byte read is a zero-byte write of the child, not the end.
      stream.sink->insert(stream.sink->end(), stream.buffer.begin(), stream.buffer.begin() + got);
      return Done{};
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return Done{};
    stream.pending = false;
    if (error == ERROR_BROKEN_PIPE) {
      stream.pipe->reset();
      return Done{};
    }
    if (error == ERROR_OPERATION_ABORTED) return Done{};  // cancelled by us
    return OsError(static_cast<int>(error));
  }

  // Ends a pending read, keeping what it read before the cancellation took effect.
  static void cancel(Stream& stream) {
    if (!stream.pending) return;
    ::CancelIoEx(stream.pipe->get(), &stream.overlapped);
    (void)finish_read(stream, true);
  }

  std::array<Stream, 2> streams_;
};

}  // namespace

void kill_child_job(int pid) {
  if (const auto child = running_children().find(pid)) {
    ::TerminateJobObject(child->job, kInterruptedExitCode);
  }
}

void await_child_job(int pid) {
  const auto child = running_children().find(pid);
  if (!child) return;
  ::WaitForSingleObject(child->process, INFINITE);
  // The child's own children end with it, a moment later; a directory they still hold open
  // could not be removed. Bounded: a process stuck in the kernel must not hold up the end.
  for (int attempt = 0; attempt < 500; ++attempt) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!::QueryInformationJobObject(child->job, JobObjectBasicAccountingInformation, &accounting,
                                     sizeof accounting, nullptr) ||
        accounting.ActiveProcesses == 0) {
      return;
    }
    ::Sleep(10);
  }
}

Result<ChildResult> run_child(const ChildCommand& command) {
  auto started = start_child(command);
  if (!started.ok()) return started.error();
  RunningChild& child = started.value();

  std::optional<Clock::time_point> deadline;
  if (command.timeout_seconds) {
    deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(*command.timeout_seconds));
  }

  ChildResult result;
  OutputDrain drain(child, result);
  auto stop = drain.run(deadline);
  if (!stop.ok()) {
    // The child is not left running, writing into nothing.
    child.kill_and_wait(kKilledExitCode);
    return stop.error();
  }

  bool ended = false;
  if (stop.value() == OutputDrain::Stop::EndOfInput) {
    auto waited = child.wait(deadline);
    if (!waited.ok()) {
      child.kill_and_wait(kKilledExitCode);
      return waited.error();
    }
    ended = waited.value();
  }
  if (!ended) {
    // Still running at the deadline, or something of its job still holds a pipe.
    child.kill(kKilledExitCode);
    result.timed_out = true;
    if (auto waited = child.wait(std::nullopt); !waited.ok()) return waited.error();
    drain.take_ready();
  }
  auto exit_code = child.exit_code();
  if (!exit_code.ok()) return exit_code.error();
  result.exit_code = exit_code.value();
  return result;
}

}  // namespace harness::platform
