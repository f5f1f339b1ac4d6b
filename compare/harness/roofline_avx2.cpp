// The only source of the comparison built with AVX2 enabled; called only where it is in use.
#include <immintrin.h>  // AVX2 loads and ORs

#include "compare/harness/roofline_read.hpp"

namespace compare {
namespace {

struct Avx2Lanes {
  using Vector = __m256i;
  static Vector Zero() { return _mm256_setzero_si256(); }
  static Vector Load(const char* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  }
  static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  static void Store(unsigned char* bytes, Vector v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes), v);
  }
};

}  // namespace

unsigned char ReadAvx2(const char* text, size_t length, size_t& done) {
  return ReadInRegisters<Avx2Lanes>(text, length, done);
}

}  // namespace compare
