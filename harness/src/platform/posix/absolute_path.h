// Paths handed to children that start in another directory must name the same file there.
#pragma once

#include <string>

#include "harness/result.h"

namespace harness::platform {

// `path` itself when it is absolute, else `path` under the process's working directory.
Result<std::string> absolute_path(const std::string& path);

}  // namespace harness::platform
