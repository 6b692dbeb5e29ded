// The platform's side of interruption: temporary directories and children of run_child are
// known to the process-wide registry exactly while they exist, and the watcher ends the
// process by the interrupting signal after cleaning up. An interruption cannot be undone, so
// each case runs in a forked copy of this process (a death test).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/interrupt.h"
#include "platform/platform.h"

namespace harness::platform {
namespace {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = temp_dir() + "/interruption-test-XXXXXX";
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() { (void)remove_tree(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// rmdir succeeds only on an empty directory; the directory is made again for its owner.
bool is_empty_dir(const std::string& path) {
  return ::rmdir(path.c_str()) == 0 && ::mkdir(path.c_str(), 0700) == 0;
}

// Ends the death-test child with 0 exactly when `ok`.
[[noreturn]] void exit_with(bool ok) {
  std::_Exit(ok ? 0 : 1);
}

TEST(Interruption, RemovesATemporaryDirectoryButNotOneRemovedBefore) {
  ScratchDir scratch;
  EXPECT_EXIT(
      {
        const std::string kept = create_temporary_dir(scratch.path(), ".tmp", 6).value();
        (void)write_file(join_path(kept, "inside"), "bytes");
        const std::string released = create_temporary_dir(scratch.path(), ".tmp", 6).value();
        (void)remove_temporary_dir(released);
        // Someone else's directory by the same name must survive the interruption.
        (void)create_dir_all(released);
        cleanup_registry().interrupt();
        exit_with(!path_exists(kept) && is_directory(released));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Interruption, NothingTemporaryIsCreatedOnceItHasBegun) {
  ScratchDir scratch;
  EXPECT_EXIT(
      {
        cleanup_registry().interrupt();
        auto made = create_temporary_dir(scratch.path(), ".tmp", 6);
        auto ran = run_child(ChildCommand{"/bin/true", {}, {}, std::nullopt, std::nullopt});
        exit_with(!made.ok() && made.error().code() == EINTR && !ran.ok() &&
                  ran.error().code() == EINTR);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(is_empty_dir(scratch.path()));
}

TEST(Interruption, KillsARunningChildWithItsGroup) {
  ScratchDir scratch;
  const std::string started = join_path(scratch.path(), "started");
  EXPECT_EXIT(
      {
        std::optional<Result<ChildResult>> result;
        std::thread runner([&] {
          result = run_child(ChildCommand{
              "/bin/sh", {"-c", "sleep 600 & touch \"$1\"; wait", "sh", started}, {}, {}, {}});
        });
        while (!path_exists(started)) std::this_thread::yield();
        cleanup_registry().interrupt();
        runner.join();
        exit_with(result->ok() && result->value().signal == SIGKILL);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Interruption, TheWatcherCleansUpThenEndsTheProcessByTheSignal) {
  ScratchDir scratch;
  EXPECT_EXIT(
      {
        (void)create_temporary_dir(scratch.path(), ".tmp", 6);
        watch_for_interruption([](int signal) { end_as_interrupted(signal); });
        ::kill(::getpid(), SIGTERM);
        for (;;) ::pause();
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(is_empty_dir(scratch.path())) << "the temporary directory was left";
}

}  // namespace
}  // namespace harness::platform
