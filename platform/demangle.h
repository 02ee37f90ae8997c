// Readable C++ names from the compiler's mangled ones, for type names in
// failure messages and function names in stack traces.
#ifndef PLATFORM_DEMANGLE_H_
#define PLATFORM_DEMANGLE_H_

#include <string>

namespace platform {

// The demangled form of `name` ("_ZN1a1bEv" gives "a::b()"); a name that is
// not mangled ("main") comes back unchanged.
std::string demangled_name(const char* name);

}  // namespace platform

#endif  // PLATFORM_DEMANGLE_H_
