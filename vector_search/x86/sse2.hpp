// SSE2's registers for the generic search: 16 byte lanes, a byte mask of them. SSE2 is part of
// every x86-64 processor, and the 32-bit build is compiled with it.
#pragma once

#include <emmintrin.h>  // SSE2: 16-byte byte compares and the byte mask of a register

#include <cstdint>
#include <cstring>  // memcpy of a register's bytes, which the compiler turns into one load

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/generic/vector_ops.hpp"
#include "vector_search/x86/entries.hpp"

namespace vector_search {
namespace {

struct Sse2 {
  using Vector = __m128i;
  using Lanes = __m128i;
  using Bits = uint32_t;
  using Block = Sse2;
  static constexpr size_t kWidth = sizeof(Vector);
  static constexpr bool kMasked = false;
  static_assert(kWidth == kSse2Width);
  static Vector Splat(char byte) { return _mm_set1_epi8(byte); }
  static Vector Load(const char* p) {
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static Lanes Equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Lanes And(Lanes a, Lanes b) { return _mm_and_si128(a, b); }
  static Lanes Or(Lanes a, Lanes b) { return _mm_or_si128(a, b); }
  static Bits Mask(Lanes v) { return static_cast<Bits>(_mm_movemask_epi8(v)); }
  // Whether the 16 bytes at a and at b agree.
  SEARCHBENCH_FORCE_INLINE static bool BlockEqual(const char* a, const char* b) {
    return Mask(Equal(Load(a), Load(b))) == 0xFFFF;
  }
  static const char* Scan(const char* text, size_t textLength, const Plan& plan) {
    return ScanSse2(text, textLength, plan);
  }
  static const char* FewPositions(const char* text, size_t textLength, const char* pattern,
                                  size_t patternLength) {
    return SearchFewPositions(text, textLength, pattern, patternLength);
  }
};
static_assert(VectorOps<Sse2>);

}  // namespace
}  // namespace vector_search
