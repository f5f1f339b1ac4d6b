/*
 * Supplies 16-byte register operations to the shared read loop, which takes 64 bytes a round; a
 * tail of up to 63 bytes stays unread, and done tells where it starts.
 */
#include <emmintrin.h>  // SSE2 loads and ORs

#include "compare/harness/roofline_read.hpp"

namespace compare {
namespace {

struct Sse2Lanes {
  using Vector = __m128i;
  static Vector Zero() { return _mm_setzero_si128(); }
  static Vector Load(const char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static void Store(unsigned char* bytes, Vector v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), v);
  }
};

}  // namespace

unsigned char ReadSse2(const char* text, size_t length, size_t& done) {
  return ReadInRegisters<Sse2Lanes>(text, length, done);
}

}  // namespace compare
