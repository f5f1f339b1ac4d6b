// The search with AVX-512's 64-byte registers and mask registers. Only this source is compiled
// with AVX-512 (F, BW, VL) and BMI enabled, and its functions are called only on a processor
// that has them and whose operating system saves their state.
#include <immintrin.h>  // AVX-512: 64-byte compares into mask registers, masked loads

#include <cstdint>
#include <cstring>  // memchr, and memcpy of a register's bytes, which becomes one load

#include "vector_search/generic/opening.hpp"
#include "vector_search/generic/scan.hpp"
#include "vector_search/generic/vector_ops.hpp"
#include "vector_search/x86/entries.hpp"

namespace vector_search {
namespace {

// A masked load reads only the bytes its mask selects, and a byte it leaves out may lie in a
// page that is not mapped: so a step may end anywhere, and the tail of a scan, a short text
// and the last block of a verification each take one step with no byte loop.
struct Avx512 {
  using Vector = __m512i;
  using Lanes = __mmask64;
  using Bits = uint64_t;
  static constexpr size_t kWidth = sizeof(Vector);
  static constexpr bool kMasked = true;
  static_assert(kWidth == kAvx512Width);
  static Vector Splat(char byte) { return _mm512_set1_epi8(byte); }
  static Vector Load(const char* p) {
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  // Lanes [0, count), 1 <= count <= 64.
  static Lanes FirstLanes(size_t count) { return ~uint64_t{0} >> (kWidth - count); }
  static Vector LoadFirst(const char* p, size_t count) {
    return _mm512_maskz_loadu_epi8(FirstLanes(count), p);
  }
  static Lanes Equal(Vector a, Vector b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static Lanes And(Lanes a, Lanes b) { return a & b; }
  static Lanes Or(Lanes a, Lanes b) { return a | b; }
  static Bits Mask(Lanes lanes) { return lanes; }
  // Whether the count bytes at a and at b agree, 1 <= count <= 64.
  static bool PrefixEqual(const char* a, const char* b, size_t count) {
    const Lanes first = FirstLanes(count);
    return _mm512_mask_cmpneq_epi8_mask(first, _mm512_maskz_loadu_epi8(first, a),
                                        _mm512_maskz_loadu_epi8(first, b)) == 0;
  }
  static const char* Scan(const char* text, size_t textLength, const Plan& plan) {
    return ScanAvx512(text, textLength, plan);
  }
};
static_assert(VectorOps<Avx512>);

// A one-byte pattern is memchr, the roofline itself; its first 64 positions are looked at
// here in one masked step, since most of the searches that end early end there, and a call
// costs as much as them.
const char* FindByte(const char* text, size_t textLength, char byte) {
  const size_t first = textLength < Avx512::kWidth ? textLength : Avx512::kWidth;
  const Avx512::Bits hits = Avx512::Equal(Avx512::LoadFirst(text, first), Avx512::Splat(byte)) &
                            Avx512::FirstLanes(first);
  if (hits != 0) return text + LowestBit(hits);
  if (textLength <= Avx512::kWidth) return nullptr;
  return static_cast<const char*>(
      std::memchr(text + Avx512::kWidth, byte, textLength - Avx512::kWidth));
}

}  // namespace

const char* FindAvx512(const char* text, size_t textLength, const char* pattern,
                       size_t patternLength, const Plan* plan) {
  if (patternLength == 1) return FindByte(text, textLength, pattern[0]);
  return EnterFor<Avx512>(text, textLength, pattern, patternLength, plan);
}

Outcome OpenAvx512(const char* text, size_t textLength, const char* pattern, size_t patternLength) {
  return OpenFor<Avx512>(text, textLength, pattern, patternLength);
}

const char* ScanAvx512(const char* text, size_t textLength, const Plan& plan) {
  return ScanFor<Avx512>(text, textLength, plan);
}

}  // namespace vector_search
