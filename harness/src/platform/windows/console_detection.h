// Whether a handle that is no console still leads to a terminal: the pipes that MSYS2's and
// Cygwin's terminals (mintty) give their programs in place of a console.
#pragma once

#include <windows.h>

namespace harness::platform {

// True when `handle` is a pipe whose name's last component starts with "msys-" or "cygwin-"
// and contains "-pty", as in \msys-1888ae32e00d56aa-pty0-from-master.
bool is_msys_pty_pipe(HANDLE handle);

}  // namespace harness::platform
