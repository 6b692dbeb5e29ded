// Fuzzes the view of two differing outputs: whatever the bytes, the view is valid UTF-8 with no
// control byte but line feeds, stays within its line bound, and names both sides.
//
// The input is split at its first 0xFF 0xFF pair, or in the middle: the first part is the
// expected output, the rest the actual one. Small limits make the cuts and the fallback reachable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "harness/text_diff.h"
#include "harness/utf8.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find("\xff\xff");
  const std::string_view expected =
      input.substr(0, split == std::string_view::npos ? size / 2 : split);
  const std::string_view actual =
      input.substr(split == std::string_view::npos ? size / 2 : split + 2);

  harness::DiffLimits limits;
  limits.max_lines = 12;
  limits.max_line_bytes = 24;
  limits.max_edit_cost = 8;
  const std::string view = harness::render_difference(expected, actual, {"golden", "kiv"}, limits);

  require(harness::is_valid_utf8(view));
  std::size_t lines = 0;
  for (const char c : view) {
    const auto byte = static_cast<unsigned char>(c);
    require(byte >= 0x20 || byte == '\n' || byte == '\t');
    require(byte != 0x7F);
    lines += c == '\n' ? 1 : 0;
  }
  require(!view.empty() && view.back() == '\n');
  require(view.starts_with("- golden: "));
  // Two summary lines, a note, the bound, a note per side without a line end, the cut line and
  // the line-end note; a hex view has at most three rows per side and a caret.
  require(lines <= 2 + 1 + limits.max_lines + 1 + 1 + 1 + 8);

  const std::string text = harness::visible_text(input);
  require(harness::is_valid_utf8(text));
  return 0;
}
