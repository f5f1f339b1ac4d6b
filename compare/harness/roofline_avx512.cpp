// The only source of the comparison built with AVX-512 enabled; called only where it is in use.
#include <immintrin.h>  // AVX-512 F loads and ORs

#include "compare/harness/roofline_read.hpp"

namespace compare {
namespace {

struct Avx512Lanes {
  using Vector = __m512i;
  static Vector Zero() { return _mm512_setzero_si512(); }
  static Vector Load(const char* bytes) { return _mm512_loadu_si512(bytes); }
  static Vector Or(Vector a, Vector b) { return _mm512_or_si512(a, b); }
  static void Store(unsigned char* bytes, Vector v) { _mm512_storeu_si512(bytes, v); }
};

}  // namespace

unsigned char ReadAvx512(const char* text, size_t length, size_t& done) {
  return ReadInRegisters<Avx512Lanes>(text, length, done);
}

}  // namespace compare
