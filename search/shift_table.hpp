// The bad-character table of BoyerMooreSearch, apart so that the tests can check it directly.
#pragma once

#include <cstdint>

#include "util/attributes.hpp"

namespace boyer_moore {

constexpr int32_t kByteValues = 256;

// Entry c: distance from c's rightmost place among pattern[0, m - 1) to the last position, or m
// where c is not there. The last byte stays out, so no entry is 0 and every shift advances.
// One fill of every entry, then m - 1 stores; m >= 2.
SEARCHBENCH_FORCE_INLINE inline void BuildShiftTable(int32_t (&shift)[kByteValues],
                                                     const char* pattern, int32_t m) {
  for (int32_t& entry : shift) entry = m;
  for (int32_t i = 0; i < m - 1; ++i) shift[static_cast<uint8_t>(pattern[i])] = m - 1 - i;
}

}  // namespace boyer_moore
