// The UTF-8 checks under their earlier names; they live in the text toolkit
// (text/utf8.h), which new code includes directly.
#ifndef PLATFORM_UTF8_H_
#define PLATFORM_UTF8_H_

#include "text/utf8.h"

namespace platform {

using textkit::is_valid_utf8;
using textkit::utf8_lossy;

}  // namespace platform

#endif  // PLATFORM_UTF8_H_
