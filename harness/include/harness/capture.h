// Output capture as test code sees it.
//
// While a test runs with capture on, everything its thread writes through std::cout,
// std::cerr or harness::print goes into that test's own buffer. Threads started with
// harness::spawn_thread write into the buffer of the thread that started them.
// Not captured: direct writes to file descriptors 1 and 2, C stdio (printf), and the output
// of child processes that inherit the descriptors.
#pragma once

#include <functional>
#include <string_view>
#include <thread>

namespace harness {

// Writes to standard output through the capture (into the current test's buffer if any).
void print(std::string_view text);
// Writes to standard error through the capture.
void eprint(std::string_view text);

// Starts a thread that inherits the calling thread's capture buffer (or none).
std::thread spawn_thread(std::function<void()> body);

}  // namespace harness
