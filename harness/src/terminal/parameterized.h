// Expansion of terminfo parameterized strings (the %-language of terminfo(5)).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "harness/result.h"

namespace harness {

// Why a capability could not be expanded; `message` is one of the fixed texts such as
// "stack is empty".
struct ExpansionError {
  std::string message;
};

// The static variables %PA..%PZ / %gA..%gZ. They outlive one expansion, so a terminal keeps
// one set for all the capabilities it expands. The dynamic variables a..z start at zero in
// every expansion.
struct StaticVariables {
  std::array<std::int32_t, 26> values{};
};

// Expands `capability` with up to nine numeric parameters (missing ones are 0; more than
// nine are ignored). Only numbers ever stand on the stack, so %s and %l fail.
Result<std::string, ExpansionError> expand_parameterized(std::string_view capability,
                                                         std::span<const std::int32_t> params,
                                                         StaticVariables& variables);

// The same with a fresh set of static variables.
Result<std::string, ExpansionError> expand_parameterized(std::string_view capability,
                                                         std::span<const std::int32_t> params);

}  // namespace harness
