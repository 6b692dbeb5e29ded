/*
 * Wraps the ABI's query for the exception being handled and its demangler, falling back to null
 * and to the raw type name when <cxxabi.h> is absent.
 */
#include "compiler_abi.h"

#include <cstdlib>
#include <memory>

namespace harness::compiler_abi {

const std::type_info* current_exception_type() noexcept {
#ifdef HARNESS_HAS_CXXABI
  return abi::__cxa_current_exception_type();
#else
  return nullptr;
#endif
}

std::string readable_type_name(const std::type_info* type) {
  if (type == nullptr) return "<unknown>";
#ifdef HARNESS_HAS_CXXABI
  int status = 0;
  // The demangler returns a malloc'd buffer, so std::free releases it; any nonzero status falls
  // through to the raw name.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
  if (status == 0 && name) return std::string(name.get());
#endif
  return std::string(type->name());
}

}  // namespace harness::compiler_abi
