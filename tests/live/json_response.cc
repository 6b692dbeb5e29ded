#include "live/json_response.h"

#include "live/white_space.h"

namespace live {

harness::Result<Json, JsonParseError> parse_response(std::string_view text) {
  try {
    return Json::parse(trim_white_space(text));
  } catch (const Json::parse_error& error) {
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
