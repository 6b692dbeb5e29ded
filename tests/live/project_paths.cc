#include "live/project_paths.h"

#include "harness/system.h"

#ifndef GOLDEN_LIVE_PROJECT_ROOT
#error "GOLDEN_LIVE_PROJECT_ROOT must name the project root at build time"
#endif

namespace live {

const std::string& project_root() {
  static const std::string root = GOLDEN_LIVE_PROJECT_ROOT;
  return root;
}

const std::string& default_program_path() {
#ifdef _WIN32
  static const std::string path = project_root() + "\\target\\debug\\kiv.exe";
#else
  static const std::string path = project_root() + "/target/debug/kiv";
#endif
  return path;
}

std::string kiv_binary() {
  if (auto value = harness::platform::env_var("KIV_BINARY")) return *value;
  return default_program_path();
}

}  // namespace live
