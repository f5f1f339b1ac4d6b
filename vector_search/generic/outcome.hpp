// Where a stage of the vector search leaves it: what every stage, the opening and each set's
// entries hand back.
#pragma once

#include <cstddef>

namespace vector_search {

// An occurrence; handing over the text from position handOverAt, where the verification
// stopped paying; or neither, which after a register means searching on and at the end of a
// scan or an opening means none in all it covered. Two words, so that it comes back in two
// registers: with a third, GCC returns it through the stack, storing its fields one by one and
// loading them as one vector, and each such load waits some 20 cycles for the stores it
// cannot forward from. No member functions: an out-of-line copy compiled for one set could
// stand in for another's.
struct Outcome {
  static constexpr size_t kNoHandOver = ~size_t{0};
  const char* found;
  size_t handOverAt;
};

}  // namespace vector_search
