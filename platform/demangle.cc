/*
 * Demangles a name through the C++ ABI library, falling back to the input on failure.
 */
#include "platform/demangle.h"

#include <cstdlib>
#include <string>

#include <cxxabi.h>

namespace platform {

std::string demangled_name(const char* name) {
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string text = (status == 0 && readable != nullptr) ? readable : name;
  // The string already holds its own copy; freeing null is harmless.
  std::free(readable);  // NOLINT(cppcoreguidelines-no-malloc): from the ABI
  return text;
}

}  // namespace platform
