// Fuzzes the parameterized-string expander: the first byte chooses how many parameters
// follow (four bytes each, at most nine), the rest is the capability. Every input must
// expand or fail with one of the fixed messages, and never take more output than the width
// limit allows per operator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/parameterized.h"

namespace {

const std::set<std::string> kMessages = {
    "stack is empty",           "a non-str was used with %l", "bad param number",
    "bad variable name in %P",  "bad variable name in %g",    "malformed character constant",
    "int constant too large",   "bad int constant",           "format width overflow",
    "invalid format specifier", "format precision overflow",  "non-number on stack with %s"};

bool known_message(const std::string& message) {
  return kMessages.count(message) != 0 ||
         (message.rfind("unrecognized format option ", 0) == 0 &&
          message.size() == std::strlen("unrecognized format option ") + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = std::min<std::size_t>(data[0] % 10, (size - 1) / 4);
  std::vector<std::int32_t> params(count);
  if (count != 0) std::memcpy(params.data(), data + 1, count * 4);
  const std::size_t offset = 1 + count * 4;
  const std::string_view capability(reinterpret_cast<const char*>(data + offset), size - offset);

  harness::StaticVariables variables;
  for (int round = 0; round < 2; ++round) {  // the second round sees the static variables set
    auto result = harness::expand_parameterized(capability, params, variables);
    if (result.ok()) {
      if (result.value().size() > (capability.size() + 1) * 0x10010) std::abort();
    } else if (!known_message(result.error().message)) {
      std::abort();
    }
  }
  return 0;
}
