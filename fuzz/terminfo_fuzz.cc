// Fuzzes the compiled-entry reader: any input must parse or fail, the same way whether it
// arrives in one piece or one byte per read; a parsed entry's strings are then expanded as
// the terminal would expand them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "terminal/parameterized.h"
#include "terminal/terminfo.h"

namespace {

class TrickleSource final : public harness::ByteSource {
 public:
  explicit TrickleSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  harness::Result<std::size_t> read(std::span<std::uint8_t> into) override {
    if (bytes_.empty() || into.empty()) return std::size_t{0};
    into[0] = bytes_[0];
    bytes_ = bytes_.subspan(1);
    return std::size_t{1};
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto whole = harness::parse_terminfo(bytes);
  TrickleSource trickle(bytes);
  auto trickled = harness::parse_terminfo(trickle);
  if (whole.ok() != trickled.ok()) std::abort();
  if (!whole.ok()) {
    if (whole.error().message() != trickled.error().message()) std::abort();
    return 0;
  }
  if (whole.value().strings != trickled.value().strings) std::abort();
  for (const auto& [name, value] : whole.value().strings) {
    const std::vector<std::int32_t> params = {1, 2, 3};
    (void)harness::expand_parameterized(value, params);
  }
  return 0;
}
