// Trimming by the Unicode White_Space property, which the response parsing and the exit-code
// golden files both use (it is wider than the JSON parser's own notion of white space).
#pragma once

#include <string_view>

namespace live {

bool is_unicode_white_space(char32_t code_point);

// `text` (valid UTF-8) without the White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace live
