// A register step's mask of positions, bit i for the step's position i: its lowest bit, and
// the last step of a scan, which ends at the scan's end rather than past it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE

namespace vector_search {

// The lowest set bit of mask, mask != 0. The builtin, not std::countr_zero, and always
// inlined: an out-of-line copy compiled for one instruction set could be the one the linker
// keeps for another's.
template <typename Bits>
SEARCHBENCH_FORCE_INLINE inline size_t LowestBit(Bits mask) {
  if constexpr (sizeof(Bits) == 8) {
    return static_cast<size_t>(__builtin_ctzll(mask));
  } else {
    return static_cast<size_t>(__builtin_ctz(mask));
  }
}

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
