// Must not compile: a text and a number have no comparison. The build's
// error is the checks' one short message with both types named.

#include <string>

#include "runner/api/test.h"

using namespace runner::checks;

GOLDEN_TEST(compares_text_with_a_number) {
  check_eq(std::string("1"), 1);
}
