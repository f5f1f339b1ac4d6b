// Where the opening leaves a search, what each set's opening hands back to its caller.
#pragma once

#include <cstddef>

namespace vector_search {

// At an occurrence, at none in the whole text (resumeAt is kEnded for both), or at the
// position the planned stages go on from.
struct Opened {
  static constexpr size_t kEnded = ~size_t{0};
  const char* found;
  size_t resumeAt;
};

}  // namespace vector_search
