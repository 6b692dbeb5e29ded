// Where the suite finds things on disk: the project root fixed by the build, and the
// program under test.
#pragma once

#include <string>

namespace live {

// The directory that holds tests/, as it was when the suite was built. A suite moved after
// it was built still looks in the old place.
const std::string& project_root();

// The stand-in kiv as the build places it under the project root.
const std::string& default_program_path();

// The program under test: KIV_BINARY exactly as the environment holds it (an empty value
// included), else the default program path when it is unset or not valid UTF-8. Read anew
// on every call, so each command prepared sees the environment of the moment.
std::string kiv_binary();

}  // namespace live
