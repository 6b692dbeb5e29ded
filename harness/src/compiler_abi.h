// The few things the harness needs from the C++ ABI rather than the standard: the unwinding
// exception of thread cancellation, the type of the exception being handled and readable type
// names. Kept here alone, so another compiler needs this unit, not edits elsewhere.
#pragma once

#include <string>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define HARNESS_HAS_CXXABI 1
#endif

namespace harness::compiler_abi {

#if defined(HARNESS_HAS_CXXABI) && defined(__GLIBCXX__)
// Thread cancellation unwinds with this; a handler that catches everything must rethrow it.
using ForcedUnwind = abi::__forced_unwind;
#else
// No cancellation by unwinding: a type that is never thrown.
struct ForcedUnwind {};
#endif

// The type of the exception currently handled, or null when the ABI cannot tell.
const std::type_info* current_exception_type() noexcept;

// The type's name as written in source where the ABI can demangle it, else its raw name;
// "<unknown>" for null.
std::string readable_type_name(const std::type_info* type);

}  // namespace harness::compiler_abi
