// The scan with 32-byte registers. Only this source is compiled with AVX2 enabled, and it is
// called only on a processor that has it.
#include <immintrin.h>  // AVX2: 32-byte byte compares and the byte mask of a 32-byte register

#include "vector_search/vector_filter.hpp"

namespace compare::vector_filter {
namespace {

struct Avx2 {
  using Vector = __m256i;
  static constexpr size_t kWidth = sizeof(Vector);
  static Vector Splat(char byte) { return _mm256_set1_epi8(byte); }
  static Vector Load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const Vector*>(p));
  }
  static Vector Equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  static uint32_t Mask(Vector v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
};

}  // namespace

Opened OpenAvx2(const char* text, size_t textLength, const char* pattern, size_t patternLength) {
  return OpenFor<Avx2>(text, textLength, pattern, patternLength);
}

const char* EnterAvx2(const char* text, size_t textLength, const char* pattern,
                      size_t patternLength) {
  return EnterFor<Avx2>(text, textLength, pattern, patternLength);
}

const char* SearchAvx2(const char* text, size_t textLength, const Plan& plan) {
  return ScanFor<Avx2>(text, textLength, plan);
}

}  // namespace compare::vector_filter
