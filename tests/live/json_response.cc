#include "live/json_response.h"

#include <optional>
#include <utility>

#include "live/white_space.h"

namespace live {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The library reads a NUL byte as the end of the text and skips a byte-order mark at its
// start, so it accepts those two beside a value; neither is white space, so neither is JSON.
std::optional<JsonParseError> leniency_refused(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) {
    return JsonParseError{
        "parse error: the text begins with a byte-order mark, which is not white space; "
        "expected a value"};
  }
  if (text.find('\0') != std::string_view::npos) {
    return JsonParseError{"parse error: a NUL byte follows the value; expected end of input"};
  }
  return std::nullopt;
}

}  // namespace

harness::Result<Json, JsonParseError> parse_response(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  try {
    Json value = Json::parse(trimmed);
    if (auto refused = leniency_refused(trimmed)) return *std::move(refused);
    return value;
  } catch (const Json::exception& error) {
    // Not only syntax: a number beyond the range of a double is the library's out_of_range.
    return JsonParseError{error.what()};
  }
}

const Json& member(const Json& value, std::string_view name) {
  static const Json null_value;
  if (!value.is_object()) return null_value;
  const auto found = value.find(name);
  return found == value.end() ? null_value : *found;
}

const std::string& unwrap_str(const Json& value, std::source_location where) {
  if (!value.is_string()) harness::fail("called `Option::unwrap()` on a `None` value", where);
  return value.get_ref<const std::string&>();
}

std::string json_debug(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "Null";
    case Json::value_t::boolean:
      return std::string("Bool(") + (value.get<bool>() ? "true" : "false") + ")";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "Number(" + value.dump() + ")";
    case Json::value_t::string:
      return "String(" + harness::quoted(value.get_ref<const std::string&>()) + ")";
    case Json::value_t::array: {
      std::string text = "Array([";
      const char* separator = "";
      for (const Json& entry : value) {
        text += separator + json_debug(entry);
        separator = ", ";
      }
      return text + "])";
    }
    case Json::value_t::object: {
      std::string text = "Object({";
      const char* separator = "";
      for (const auto& [key, entry] : value.items()) {
        text += separator + harness::quoted(key) + ": " + json_debug(entry);
        separator = ", ";
      }
      return text + "})";
    }
    case Json::value_t::binary:
      return "Binary(" + value.dump() + ")";
    case Json::value_t::discarded:
      return "Discarded";
  }
  return "Discarded";
}

}  // namespace live
