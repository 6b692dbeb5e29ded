// The signals that crash traces report on POSIX.
#pragma once

#include <string_view>

namespace harness::platform {

// "SIGSEGV (Segmentation fault)" and so on for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT;
// empty for any other signal.
std::string_view crash_signal_description(int signal);

}  // namespace harness::platform
