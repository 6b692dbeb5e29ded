#include "live/project_paths.h"

#include "harness/system.h"

// Both fixed by the build, which knows the target's separator and executable suffix.
#if !defined(GOLDEN_LIVE_PROJECT_ROOT) || !defined(GOLDEN_LIVE_DEFAULT_PROGRAM)
#error "GOLDEN_LIVE_PROJECT_ROOT and GOLDEN_LIVE_DEFAULT_PROGRAM must be set at build time"
#endif

namespace live {

const std::string& project_root() {
  static const std::string root = GOLDEN_LIVE_PROJECT_ROOT;
  return root;
}

const std::string& default_program_path() {
  static const std::string path = GOLDEN_LIVE_DEFAULT_PROGRAM;
  return path;
}

std::string kiv_binary() {
  if (auto value = harness::platform::env_var("KIV_BINARY")) return *value;
  return default_program_path();
}

}  // namespace live
