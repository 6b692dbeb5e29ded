// A fuzz target for testing the seed replay itself: aborts on the input "abort", as a target
// does when a seed trips one of its checks, and accepts anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (std::string_view(reinterpret_cast<const char*>(data), size) == "abort") std::abort();
  return 0;
}
