// The search with AVX2's 32-byte registers. Only this source is compiled with AVX2 enabled,
// and its functions are called only on a processor that has it.
#include <immintrin.h>  // AVX2: 32-byte byte compares and the byte mask of a 32-byte register

#include <cstdint>
#include <cstring>  // memcpy of a register's bytes, which the compiler turns into one load

#include "vector_search/generic/opening.hpp"
#include "vector_search/generic/scan.hpp"
#include "vector_search/generic/vector_ops.hpp"
#include "vector_search/x86/entries.hpp"
#include "vector_search/x86/sse2.hpp"

namespace vector_search {
namespace {

// A rest too short for a 32-byte step goes to SSE2's scan; verification compares 16-byte
// blocks, as candidates of most patterns are short.
struct Avx2 {
  using Vector = __m256i;
  using Lanes = __m256i;
  using Bits = uint32_t;
  using Block = Sse2;
  using Narrower = Sse2;
  static constexpr size_t kWidth = sizeof(Vector);
  static constexpr bool kMasked = false;
  static_assert(kWidth == kAvx2Width);
  static Vector Splat(char byte) { return _mm256_set1_epi8(byte); }
  static Vector Load(const char* p) {
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static Lanes Equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static Lanes And(Lanes a, Lanes b) { return _mm256_and_si256(a, b); }
  static Lanes Or(Lanes a, Lanes b) { return _mm256_or_si256(a, b); }
  static Bits Mask(Lanes v) { return static_cast<Bits>(_mm256_movemask_epi8(v)); }
  static const char* Scan(const char* text, size_t textLength, const Plan& plan) {
    return ScanAvx2(text, textLength, plan);
  }
};
static_assert(VectorOps<Avx2>);

}  // namespace

Outcome OpenAvx2(const char* text, size_t textLength, const char* pattern, size_t patternLength) {
  return OpenFor<Avx2>(text, textLength, pattern, patternLength);
}

const char* EnterAvx2(const char* text, size_t textLength, const char* pattern,
                      size_t patternLength, const Plan* plan) {
  return EnterFor<Avx2>(text, textLength, pattern, patternLength, plan);
}

const char* ScanAvx2(const char* text, size_t textLength, const Plan& plan) {
  return ScanFor<Avx2>(text, textLength, plan);
}

}  // namespace vector_search
