// The calling thread's stack as text, for failure reports that ask for it.
#ifndef PLATFORM_STACK_TRACE_H_
#define PLATFORM_STACK_TRACE_H_

#include <string>

namespace platform {

// "stack backtrace:\n" and one line per frame, innermost first, each
// "  {index}: {symbol}\n"; frames without a symbol show their address. Where
// the build can read debug information (libdw), {symbol} is the demangled
// function name and a frame with line information adds
// "        at {file}:{line}\n". Safe to call from several threads at once and
// from a std::terminate handler; not from a signal handler (it allocates).
std::string current_stack_trace();

}  // namespace platform

#endif  // PLATFORM_STACK_TRACE_H_
