/*
 * Demangles type names through the C++ ABI, falling back to the raw name on failure.
 */
#include "platform/engine/Handle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace glimora::engine::detail {

std::string typeName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, so free must release it.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace glimora::engine::detail
