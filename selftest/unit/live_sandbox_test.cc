// The sandbox home, its settings file and the program path it names.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "live/project_paths.h"
#include "live/sandbox_home.h"
#include "live_test_support.h"
#include "platform/platform.h"

namespace {

namespace platform = harness::platform;

// Sets or clears KIV_BINARY for one test.
class KivBinaryVariable : public live_test::ScopedEnv {
 public:
  // Given std::nullopt the variable is removed for the test; given a string it is set to exactly
  // that text, empty included, and the base class puts the earlier value back when the object
  // ends.
  explicit KivBinaryVariable(const std::optional<std::string>& value)
      : ScopedEnv("KIV_BINARY", value) {}
#ifdef _WIN32
  // Windows only: the UTF-16 units are passed on unchanged, so a test can set text that no UTF-8
  // string converts to.
  explicit KivBinaryVariable(const std::wstring& raw_value) : ScopedEnv("KIV_BINARY", raw_value) {}
#endif
};

// One program path and the exact settings text it must give, byte for byte.
struct SettingsCase {
  std::string_view program;
  std::string_view expected;
};

// The length check below holds for every row because each backslash becomes exactly one slash and
// nothing is added or escaped.
const SettingsCase kSettingsCases[] = {
    {"/usr/local/bin/kiv",
     R"({"env":{"KIV":"/usr/local/bin/kiv","LIVE":"/usr/local/bin/kiv live"},"hooks":{}})"},
    {R"(C:\work\target\debug\kiv.exe)",
     R"({"env":{"KIV":"C:/work/target/debug/kiv.exe","LIVE":"C:/work/target/debug/kiv.exe live"},"hooks":{}})"},
    // Nothing but the slashes changes: no JSON escaping of quotes or other characters.
    {R"(odd "name"\x)", R"({"env":{"KIV":"odd "name"/x","LIVE":"odd "name"/x live"},"hooks":{}})"},
    {"", R"({"env":{"KIV":"","LIVE":" live"},"hooks":{}})"},
    {"relative/kiv", R"({"env":{"KIV":"relative/kiv","LIVE":"relative/kiv live"},"hooks":{}})"},
};

TEST(SettingsText, IsFivePiecesWithSlashesAndNoFinalLineEnd) {
  for (const SettingsCase& c : kSettingsCases) {
    const std::string text = live::settings_text(c.program);
    EXPECT_EQ(text, c.expected);
    // The fixed text around the two copies of the program is 44 characters, as the empty-program
    // row shows; for /usr/local/bin/kiv, 18 characters, the total is 44 + 36 = 80.
    EXPECT_EQ(text.size(), 44 + 2 * c.program.size());
  }
}

// With the variable cleared, the default is the project root joined with the build output path,
// written with the platform's own separators.
TEST(KivBinary, DefaultsToTheStandInUnderTheProjectRoot) {
  KivBinaryVariable unset(std::nullopt);
#ifdef _WIN32
  EXPECT_EQ(live::default_program_path(), live::project_root() + "\\target\\debug\\kiv.exe");
#else
  EXPECT_EQ(live::default_program_path(), live::project_root() + "/target/debug/kiv");
#endif
  EXPECT_EQ(live::kiv_binary(), live::default_program_path());
}

// Each scope sets a different value and the result follows it, so nothing is cached between calls;
// surrounding spaces and an empty value are kept, not trimmed or replaced by the default.
TEST(KivBinary, TakesTheVariableUnchangedAndReadsItOnEveryCall) {
  {
    KivBinaryVariable set(" relative/kiv ");
    EXPECT_EQ(live::kiv_binary(), " relative/kiv ");
  }
  {
    KivBinaryVariable set("/opt/kiv");
    EXPECT_EQ(live::kiv_binary(), "/opt/kiv");
  }
  {
    KivBinaryVariable empty("");
    EXPECT_EQ(live::kiv_binary(), "");
  }
}

// On POSIX the byte 0xFF never occurs in UTF-8, so the value cannot be read as text and the
// default is used.
TEST(KivBinary, FallsBackToTheDefaultForAValueThatIsNotUtf8) {
#ifdef _WIN32
  // Windows holds the environment in UTF-16: text that is not Unicode has a lone surrogate.
  KivBinaryVariable invalid(std::wstring(L"/opt/k\xD800iv"));
#else
  KivBinaryVariable invalid(std::string("/opt/k\xFFiv"));
#endif
  EXPECT_EQ(live::kiv_binary(), live::default_program_path());
}

// Accepts exactly ten characters: .tmp followed by six ASCII letters or digits. The cast to
// unsigned char keeps isalnum defined for bytes above 0x7F.
bool is_sandbox_name(std::string_view name) {
  if (name.size() != 10 || name.substr(0, 4) != ".tmp") return false;
  for (const char c : name.substr(4)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

TEST(SandboxHome, IsANewDirectoryHoldingTheSettingsFile) {
  KivBinaryVariable set(R"(D:\a\kiv.exe)");
  live_test::ScratchDir parent;
  const live::SandboxHome home = live::sandbox_home_in(parent.path());
  // The home must start with this prefix and the rest must be a bare sandbox name, which shows the
  // home was made directly inside the parent.
  const std::string prefix = platform::join_path(parent.path(), "");
  ASSERT_EQ(home.path().substr(0, prefix.size()), prefix);
  EXPECT_TRUE(is_sandbox_name(home.path().substr(prefix.size()))) << home.path();
  EXPECT_EQ(live_test::read_text(home.path() + "/.claude/settings.json"),
            R"({"env":{"KIV":"D:/a/kiv.exe","LIVE":"D:/a/kiv.exe live"},"hooks":{}})");
}

TEST(SandboxHome, SettingsNameTheDefaultProgramWhenTheVariableIsUnset) {
  KivBinaryVariable unset(std::nullopt);
  live_test::ScratchDir parent;
  const live::SandboxHome home = live::sandbox_home_in(parent.path());
  EXPECT_EQ(live_test::read_text(home.path() + "/.claude/settings.json"),
            live::settings_text(live::default_program_path()));
}

TEST(SandboxHome, TwoSandboxesAreDistinct) {
  live_test::ScratchDir parent;
  const live::SandboxHome first = live::sandbox_home_in(parent.path());
  const live::SandboxHome second = live::sandbox_home_in(parent.path());
  EXPECT_NE(first.path(), second.path());
}

TEST(SandboxHome, ReleaseRemovesEverythingInsideIt) {
  live_test::ScratchDir parent;
  std::string path;
  {
    const live::SandboxHome home = live::sandbox_home_in(parent.path());
    path = home.path();
    ASSERT_TRUE(platform::create_dir_all(path + "/.mok/deep/er").ok());
    ASSERT_TRUE(platform::write_file(path + "/.mok/deep/er/file", "x").ok());
  }
  EXPECT_FALSE(platform::path_exists(path));
}

// outer starts with an empty path; after the move, inner's end must leave the directory in place
// and only outer's end removes it.
TEST(SandboxHome, AMovedHandleKeepsTheDirectoryUntilItsNewOwnerEnds) {
  live_test::ScratchDir parent;
  std::string path;
  {
    live::SandboxHome outer("");
    {
      live::SandboxHome inner = live::sandbox_home_in(parent.path());
      path = inner.path();
      outer = std::move(inner);
    }
    EXPECT_TRUE(platform::is_directory(path));
  }
  EXPECT_FALSE(platform::path_exists(path));
}

// The home is destroyed while the thrown failure unwinds out of the lambda, so the directory is
// already gone when failure_of returns the message.
TEST(SandboxHome, IsReleasedWhenAFailureEndsTheTest) {
  live_test::ScratchDir parent;
  std::string path;
  const std::string message = live_test::failure_of([&] {
    const live::SandboxHome home = live::sandbox_home_in(parent.path());
    path = home.path();
    harness::fail("a check failed");
  });
  EXPECT_EQ(message, "a check failed");
  EXPECT_FALSE(platform::path_exists(path));
}

// The parent named here is never created, so making the sandbox inside it fails and the error
// reaches the test as an unwrap-style failure message.
TEST(SandboxHome, AFileSystemErrorFailsWithTheUnwrapReport) {
  live_test::ScratchDir parent;
#ifdef _WIN32
  // The system's own text: it differs between Windows versions, languages and wine.
  const std::string error = "Os { code: 3, kind: NotFound, message: \"" +
                            harness::OsError(ERROR_PATH_NOT_FOUND).message() + "\" }";
#else
  const std::string error =
      "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }";
#endif
  EXPECT_EQ(live_test::failure_of([&] { live::sandbox_home_in(parent.file("missing")); }),
            "called `Result::unwrap()` on an `Err` value: " + error);
}

}  // namespace
