// Child processes on POSIX: started with posix_spawn in a process group of their own, with
// empty standard input and both output streams on pipes that are drained while waiting.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/posix/faults.h"
#include "platform/posix/internal.h"

extern char** environ;

namespace harness::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The process's environment with the additions overriding variables of the same name; the
// process's own environment is never changed, so parallel runs cannot see each other's.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& additions) {
  auto is_added = [&](std::string_view name, std::size_t from) {
    for (std::size_t i = from; i < additions.size(); ++i) {
      if (additions[i].first == name) return true;
    }
    return false;
  };
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (!is_added(text.substr(0, text.find('=')), 0)) entries.emplace_back(text);
  }
  for (std::size_t i = 0; i < additions.size(); ++i) {
    // Of repeated additions the last one wins.
    if (!is_added(additions[i].first, i + 1)) {
      entries.push_back(additions[i].first + "=" + additions[i].second);
    }
  }
  return entries;
}

std::vector<char*> null_terminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A relative program path names a file relative to the caller's directory, even when the
// child is to start somewhere else (the change of directory happens before the exec).
Result<std::string> program_path(const ChildCommand& command) {
  if (!command.working_dir) return command.program;
  return absolute_path(command.program);
}

struct Pipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};

Result<Pipe> make_pipe() {
  // Close-on-exec from birth: a child started by another thread at this moment must not
  // inherit this pipe, or our reader would wait for that unrelated child to end.
  int ends[2];
  if (sys::pipe2(ends, O_CLOEXEC) != 0) return last_os_error();
  return Pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

class SpawnFileActions {
 public:
  SpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// A started child and the read ends of its output pipes.
struct RunningChild {
  pid_t pid = -1;
  FileDescriptor stdout_pipe;
  FileDescriptor stderr_pipe;
};

Result<RunningChild> spawn_child(const ChildCommand& command) {
  auto program = program_path(command);
  if (!program.ok()) return program.error();
  FileDescriptor no_input(
      retry_on_eintr([] { return sys::open("/dev/null", O_RDONLY | O_CLOEXEC); }));
  if (!no_input.is_open()) return last_os_error();
  auto out = make_pipe();
  if (!out.ok()) return out.error();
  auto err = make_pipe();
  if (!err.ok()) return err.error();

  SpawnFileActions actions;
  int status = ::posix_spawn_file_actions_adddup2(actions.get(), no_input.get(), STDIN_FILENO);
  if (status == 0) {
    status = ::posix_spawn_file_actions_adddup2(actions.get(), out.value().write_end.get(),
                                                STDOUT_FILENO);
  }
  if (status == 0) {
    status = ::posix_spawn_file_actions_adddup2(actions.get(), err.value().write_end.get(),
                                                STDERR_FILENO);
  }
  // Changing directory as a spawn action makes a missing directory a spawn error here,
  // instead of a child that starts and fails on its own.
  if (status == 0 && command.working_dir) {
    status = ::posix_spawn_file_actions_addchdir_np(actions.get(), command.working_dir->c_str());
  }
  if (status != 0) return OsError(status);

  SpawnAttributes attributes;
  // A process group of its own lets a time-out kill the child with everything it started;
  // signal dispositions and mask start from the defaults whatever the harness changed.
  sigset_t empty_mask;
  sigset_t all_signals;
  sigemptyset(&empty_mask);
  sigfillset(&all_signals);
  ::posix_spawnattr_setflags(
      attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  ::posix_spawnattr_setpgroup(attributes.get(), 0);
  ::posix_spawnattr_setsigmask(attributes.get(), &empty_mask);
  ::posix_spawnattr_setsigdefault(attributes.get(), &all_signals);

  std::vector<std::string> argument_strings;
  argument_strings.reserve(command.args.size() + 1);
  argument_strings.push_back(command.program);
  argument_strings.insert(argument_strings.end(), command.args.begin(), command.args.end());
  std::vector<std::string> environment_strings = child_environment(command.env_additions);
  std::vector<char*> argv = null_terminated(argument_strings);
  std::vector<char*> envp = null_terminated(environment_strings);

  // The child is registered before an interruption can look for it: it starts inside a
  // creation window, and an interruption waits for open windows.
  std::optional<CleanupRegistry::Window> window = cleanup_registry().open_window();
  if (!window) return OsError(EINTR);
  pid_t pid = -1;
  // posix_spawn, not posix_spawnp: the program path is used as given, never searched for.
  status = sys::posix_spawn(&pid, program.value().c_str(), actions.get(), attributes.get(),
                            argv.data(), envp.data());
  if (status != 0) return OsError(status);
  window->register_child(pid);
  return RunningChild{pid, std::move(out.value().read_end), std::move(err.value().read_end)};
}

// Reads what one pipe has ready. False at end of input; an error is left in errno as -1.
enum class ReadOutcome { Data, EndOfInput, Failed };
ReadOutcome read_available(int fd, Bytes& sink) {
  std::array<std::uint8_t, 64 * 1024> chunk;
  const ssize_t got = retry_on_eintr([&] { return sys::read(fd, chunk.data(), chunk.size()); });
  if (got < 0) return ReadOutcome::Failed;
  if (got == 0) return ReadOutcome::EndOfInput;
  sink.insert(sink.end(), chunk.begin(), chunk.begin() + got);
  return ReadOutcome::Data;
}

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
}

// Drains both pipes until end of input, the deadline, or a read error.
class OutputDrain {
 public:
  OutputDrain(RunningChild& child, ChildResult& result)
      : streams_{{{&child.stdout_pipe, &result.stdout_bytes},
                  {&child.stderr_pipe, &result.stderr_bytes}}} {}

  enum class Stop { EndOfInput, Deadline };

  Result<Stop> run(std::optional<Clock::time_point> deadline) {
    for (;;) {
      std::array<pollfd, 2> watched{};
      std::array<Stream*, 2> owners{};
      nfds_t count = 0;
      for (Stream& stream : streams_) {
        if (!stream.fd->is_open()) continue;
        watched[count] = pollfd{stream.fd->get(), POLLIN, 0};
        owners[count++] = &stream;
      }
      if (count == 0) return Stop::EndOfInput;
      const int wait_ms = deadline ? milliseconds_until(*deadline) : -1;
      if (deadline && wait_ms == 0) return Stop::Deadline;
      const int ready = ::poll(watched.data(), count, wait_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return last_os_error();
      }
      for (nfds_t i = 0; i < count; ++i) {
        if (watched[i].revents == 0) continue;
        if (auto step = read_once(*owners[i]); !step.ok()) return step.error();
      }
    }
  }

  // Takes whatever is already in the pipes without waiting for more: after a time-out a
  // process that escaped the group may hold a pipe open forever.
  void take_ready() {
    for (Stream& stream : streams_) {
      while (stream.fd->is_open()) {
        pollfd watched{stream.fd->get(), POLLIN, 0};
        if (::poll(&watched, 1, 0) <= 0 || watched.revents == 0) break;
        if (!read_once(stream).ok()) break;
      }
    }
  }

 private:
  struct Stream {
    FileDescriptor* fd;
    Bytes* sink;
  };

  Status<> read_once(Stream& stream) {
    switch (read_available(stream.fd->get(), *stream.sink)) {
      case ReadOutcome::Data:
        return Done{};
      case ReadOutcome::EndOfInput:
        stream.fd->reset();
        return Done{};
      case ReadOutcome::Failed:
        break;
    }
    return last_os_error();
  }

  std::array<Stream, 2> streams_;
};

// Reaps a child that has ended. Its group leaves the clean-up registry first, while the
// unreaped child still holds its number: an interruption can never kill a group whose number
// has been given to an unrelated process.
Result<int> reap_ended(pid_t pid) {
  cleanup_registry().forget_child(pid);
  int status = 0;
  if (retry_on_eintr([&] { return ::waitpid(pid, &status, 0); }) < 0) return last_os_error();
  return status;
}

Result<int> wait_blocking(pid_t pid) {
  siginfo_t info{};
  if (retry_on_eintr([&] { return ::waitid(P_PID, pid, &info, WEXITED | WNOWAIT); }) < 0) {
    const OsError error = last_os_error();
    // Reaped behind our back: its number may be anyone's now.
    cleanup_registry().forget_child(pid);
    return error;
  }
  return reap_ended(pid);
}

// Waits for the child until the deadline; nothing when it is still running then.
Result<std::optional<int>> wait_until(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    siginfo_t info{};
    const auto peek = [&] { return ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT); };
    if (retry_on_eintr(peek) < 0) {
      const OsError error = last_os_error();
      cleanup_registry().forget_child(pid);
      return error;
    }
    if (info.si_pid == pid) {
      auto status = reap_ended(pid);
      if (!status.ok()) return status.error();
      return std::optional<int>(status.value());
    }
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return std::optional<int>();
    std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(5)));
  }
}

void kill_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
}

void record_status(int status, ChildResult& result) {
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_code = -1;
    result.signal = WTERMSIG(status);
  }
}

}  // namespace

Result<ChildResult> run_child(const ChildCommand& command) {
  auto spawned = spawn_child(command);
  if (!spawned.ok()) return spawned.error();
  RunningChild& child = spawned.value();

  std::optional<Clock::time_point> deadline;
  if (command.timeout_seconds) {
    deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(*command.timeout_seconds));
  }

  ChildResult result;
  OutputDrain drain(child, result);
  auto stop = drain.run(deadline);
  if (!stop.ok()) {
    // The child is not left behind as a zombie or an orphan writing into nothing.
    kill_group(child.pid);
    (void)wait_blocking(child.pid);
    return stop.error();
  }

  std::optional<int> status;
  if (stop.value() == OutputDrain::Stop::EndOfInput) {
    if (deadline) {
      auto waited = wait_until(child.pid, *deadline);
      if (!waited.ok()) return waited.error();
      status = waited.value();
    } else {
      auto waited = wait_blocking(child.pid);
      if (!waited.ok()) return waited.error();
      status = waited.value();
    }
  }
  if (!status) {
    // Still running at the deadline. The child has not been reaped, so its process group
    // cannot have been reused by an unrelated process.
    kill_group(child.pid);
    result.timed_out = true;
    drain.take_ready();
    auto waited = wait_blocking(child.pid);
    if (!waited.ok()) return waited.error();
    status = waited.value();
  }
  record_status(*status, result);
  return result;
}

}  // namespace harness::platform
