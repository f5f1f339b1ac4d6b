// The masks of a register step's candidates, bit i for position at + i: the lowest one, and the
// last step of a scan, which ends at the scan's end rather than past it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE

namespace vector_search {

SEARCHBENCH_FORCE_INLINE inline uint32_t LowestBit(uint32_t mask) {
  return static_cast<uint32_t>(__builtin_ctz(mask));  // mask != 0
}

// Where fewer than a register's positions are left, [at, end) with end - width <= at < end:
// one more step moved back to start at end - width, so that its loads end where a full step's
// would, with the positions before at, already seen, masked off. end >= width.
struct LastStep {
  size_t at;
  uint32_t unseen;  // and-ed with the step's candidates
};
SEARCHBENCH_FORCE_INLINE inline LastStep MovedBack(size_t at, size_t end, size_t width) {
  const size_t back = end - width;
  return {back, ~uint32_t{0} << (at - back)};
}

}  // namespace vector_search
