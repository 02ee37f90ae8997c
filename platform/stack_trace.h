// The calling thread's stack as text, for failure reports that ask for it.
#ifndef PLATFORM_STACK_TRACE_H_
#define PLATFORM_STACK_TRACE_H_

#include <string>

namespace platform {

// "stack backtrace:\n" and one line per frame, innermost first, each
// "  {index}: {symbol}\n"; frames without a symbol show their address.
std::string current_stack_trace();

}  // namespace platform

#endif  // PLATFORM_STACK_TRACE_H_
