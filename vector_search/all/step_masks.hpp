// The last register step of a scan, which ends at the scan's end rather than past it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE

namespace vector_search {

// Where fewer than a register's positions are left, [at, end) with end - width <= at < end:
// one more step moved back to start at end - width, so that its loads end where a full step's
// would, with the positions before at, already seen, masked off. end >= width.
template <typename Bits = uint32_t>
struct LastStep {
  size_t at;
  Bits unseen;  // and-ed with the step's candidates, bit i for position at + i
};
template <typename Bits = uint32_t>
SEARCHBENCH_FORCE_INLINE inline LastStep<Bits> MovedBack(size_t at, size_t end, size_t width) {
  const size_t back = end - width;
  return {back, static_cast<Bits>(~Bits{0} << (at - back))};
}

}  // namespace vector_search
