// Output capture as test code sees it.
//
// While a test runs with capture on, everything its thread writes through std::cout,
// std::cerr or harness::print goes into that test's own buffer. Threads started with
// harness::spawn_thread write into the buffer of the thread that started them.
// Not captured: direct writes to file descriptors 1 and 2, C stdio (printf), the output
// of child processes that inherit the descriptors, and threads started with plain
// std::thread (they print to the console).
// Console writes through std::cout / std::cerr are unbuffered while the harness runs, so
// they keep their order with the harness's own reports.
#pragma once

#include <functional>
#include <string_view>
#include <thread>

namespace harness {

// Writes to standard output through the capture (into the current test's buffer if any).
void print(std::string_view text);
// Writes to standard error through the capture.
void eprint(std::string_view text);

// Starts a thread that inherits the calling thread's capture buffer (or none). A failure
// raised in the thread ends that thread only; its report goes where the thread prints.
std::thread spawn_thread(std::function<void()> body);

}  // namespace harness
