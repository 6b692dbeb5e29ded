// Reading the JSON object that `kiv live pick-spec` prints, and showing JSON values in
// failure reports.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "harness/check.h"
#include "harness/result.h"

namespace live {

using Json = nlohmann::json;

// The parser's account of why a text is not one JSON value.
struct JsonParseError {
  std::string message;
  std::string describe() const { return message; }
};

// Exactly one JSON value, after the text is trimmed of Unicode white space: anything but
// white space after the value is an error.
harness::Result<Json, JsonParseError> parse_response(std::string_view text);

// The member `name` of `value`, or null when it is missing or `value` is not an object, so a
// missing member fails the check that follows instead of the lookup.
const Json& member(const Json& value, std::string_view name);

// The text of a string value; anything else fails the test as a missing value does.
const std::string& unwrap_str(const Json& value,
                              std::source_location where = std::source_location::current());

// The diagnostic form, naming the type with the content: String("auto"), Number(3), Null,
// Bool(true), Array([Number(1)]), Object({"kind": String("auto")}).
std::string json_debug(const Json& value);

}  // namespace live

template <>
struct harness::Debug<nlohmann::json> {
  static std::string render(const nlohmann::json& value) { return live::json_debug(value); }
};
