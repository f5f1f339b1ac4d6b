// The search with AVX2's 32-byte registers. Only this source is compiled with AVX2 enabled,
// and its functions are called only on a processor that has it.
#include <immintrin.h>  // AVX2: 32-byte byte compares and the byte mask of a 32-byte register

#include <cstdint>

#include "vector_search/generic/vector_ops.hpp"
#include "vector_search/x86/byte_register.hpp"
#include "vector_search/x86/entries.hpp"
#include "vector_search/x86/instance.hpp"
#include "vector_search/x86/sse2.hpp"

namespace vector_search {
namespace {

// A rest too short for a 32-byte step goes to SSE2's scan; verification compares 16-byte
// blocks, as candidates of most patterns are short.
struct Avx2 : ByteRegister<Avx2Set, kAvx2Width> {
  using Block = Sse2;
  using Narrower = Sse2;
  static Vector Splat(char byte) { return _mm256_set1_epi8(byte); }
  static Lanes Equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static Lanes And(Lanes a, Lanes b) { return _mm256_and_si256(a, b); }
  static Lanes Or(Lanes a, Lanes b) { return _mm256_or_si256(a, b); }
  static Bits Mask(Lanes v) { return static_cast<Bits>(_mm256_movemask_epi8(v)); }
};
static_assert(VectorOps<Avx2>);

}  // namespace

template <>
struct OpsOf<Avx2Set> {
  using Type = Avx2;
};
template struct Entries<Avx2Set>;

const char* FindAvx2(const char* text, size_t textLength, const char* pattern, size_t patternLength,
                     const Plan* plan) {
  if (patternLength == 1) return FindByte(text, textLength, pattern[0]);
  const size_t positions = textLength - patternLength + 1;
  if (positions < kSse2Width) return SearchFewPositions(text, textLength, pattern, patternLength);
  // Shorter than an AVX2 register's positions, the SSE2 opening is the one that fits.
  if (positions < kAvx2Width)
    return Entries<Sse2Set>::Enter(text, textLength, pattern, patternLength, plan);
  return Entries<Avx2Set>::Enter(text, textLength, pattern, patternLength, plan);
}

}  // namespace vector_search
