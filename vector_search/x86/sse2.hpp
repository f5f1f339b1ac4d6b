// SSE2's registers for the generic search: 16 byte lanes, a byte mask of them. SSE2 is part of
// every x86-64 processor, and the 32-bit build is compiled with it.
#pragma once

#include <emmintrin.h>  // SSE2: 16-byte byte compares and the byte mask of a register

#include <cstdint>

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/generic/vector_ops.hpp"
#include "vector_search/x86/byte_register.hpp"
#include "vector_search/x86/entries.hpp"

namespace vector_search {

// Compiled in SSE2's source alone, though the AVX2 scan, which hands it short rests, sees the
// template's definitions.
extern template struct Entries<Sse2Set>;

namespace {

struct Sse2 : ByteRegister<Sse2Set, kSse2Width> {
  using Block = Sse2;
  static Vector Splat(char byte) { return _mm_set1_epi8(byte); }
  static Lanes Equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Lanes And(Lanes a, Lanes b) { return _mm_and_si128(a, b); }
  static Lanes Or(Lanes a, Lanes b) { return _mm_or_si128(a, b); }
  static Bits Mask(Lanes v) { return static_cast<Bits>(_mm_movemask_epi8(v)); }
  // Whether the 16 bytes at a and at b agree.
  SEARCHBENCH_FORCE_INLINE static bool BlockEqual(const char* a, const char* b) {
    return Mask(Equal(Load(a), Load(b))) == 0xFFFF;
  }
  static const char* FewPositions(const char* text, size_t textLength, const char* pattern,
                                  size_t patternLength) {
    return SearchFewPositions(text, textLength, pattern, patternLength);
  }
};
static_assert(VectorOps<Sse2>);

}  // namespace
}  // namespace vector_search
