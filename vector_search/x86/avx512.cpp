// The search with AVX-512's 64-byte registers and mask registers. Only this source is compiled
// with AVX-512 (F, BW, VL) and BMI enabled, and its functions are called only on a processor
// that has them and whose operating system saves their state.
#include <immintrin.h>  // AVX-512: 64-byte logic and tests into mask registers, masked loads

#include <cstdint>
#include <cstring>  // memchr

#include "vector_search/generic/vector_ops.hpp"
#include "vector_search/x86/byte_register.hpp"
#include "vector_search/x86/entries.hpp"
#include "vector_search/x86/instance.hpp"
#include "vector_search/x86/sse2.hpp"

namespace vector_search {
namespace {

// A masked load reads only the bytes its mask selects, and a byte it leaves out may lie in a
// page that is not mapped: so a step may end anywhere, and the tail of a scan, a short text
// and the last block of a verification each take one step with no byte loop.
//
// Lanes are bytes, zero where the position agrees with the pattern: Equal is an XOR, And an OR
// (the compilers fold a pair into one three-input logic instruction) and Or a minimum, and
// only Mask compares into a mask register, once a round. On this family 26 core a byte
// compare into a mask register issued about one every two TSC ticks, so that a round of
// eight of them ran at a third of a plain read, where XOR, OR and minimum keep up with the
// loads.
struct Avx512 : ByteRegister<Avx512Set, kAvx512Width, true> {
  // The scan's rounds prefetch this far ahead: with the processor's own prefetch alone, its
  // 64-byte loads, one lane of them unaligned, scanned a text in memory at 0.7 of memchr and
  // one in the second-level cache below what the loads allow.
  static constexpr size_t kPrefetchAhead = 4096;
  static Vector Splat(char byte) { return _mm512_set1_epi8(byte); }
  // Bits [0, count), 1 <= count <= 64.
  static Bits FirstBits(size_t count) { return ~uint64_t{0} >> (kWidth - count); }
  static Vector LoadFirst(const char* p, size_t count) {
    return _mm512_maskz_loadu_epi8(FirstBits(count), p);
  }
  // Agreeing in the first count lanes only: the others, which LoadFirst left zero, set.
  static Lanes FirstLanes(size_t count) { return _mm512_movm_epi8(~FirstBits(count)); }
  static Lanes Equal(Vector a, Vector b) { return _mm512_xor_si512(a, b); }
  static Lanes And(Lanes a, Lanes b) { return _mm512_or_si512(a, b); }
  static Lanes Or(Lanes a, Lanes b) { return _mm512_min_epu8(a, b); }
  static Bits Mask(Lanes lanes) { return _mm512_testn_epi8_mask(lanes, lanes); }
  // Whether the count bytes at a and at b agree, 1 <= count <= 64.
  static bool PrefixEqual(const char* a, const char* b, size_t count) {
    const Bits first = FirstBits(count);
    return _mm512_mask_cmpneq_epi8_mask(first, _mm512_maskz_loadu_epi8(first, a),
                                        _mm512_maskz_loadu_epi8(first, b)) == 0;
  }
};
static_assert(VectorOps<Avx512>);

// A one-byte search's registers after its first 16 positions, before memchr takes the rest:
// memchr's call costs about what four of them do (a byte at 118: 2.4-2.7 ns through memchr,
// 1.8-2.1 so), and from 1000 positions on the two are alike.
constexpr size_t kByteSteps = 4;

}  // namespace

const char* FindByteAvx512(const char* text, size_t textLength, char byte) {
  if (textLength < 16 + Avx512::kWidth) return FindByte(text, textLength, byte);
  // The first 16 positions as every set takes them: a 16-byte compare answers soonest.
  const uint32_t first = Sse2::Mask(Sse2::Equal(Sse2::Load(text), Sse2::Splat(byte)));
  if (first != 0) return text + LowestBit(first);
  const Avx512::Vector wanted = Avx512::Splat(byte);
  size_t at = 16;
  for (; at + Avx512::kWidth <= textLength && at < 16 + kByteSteps * Avx512::kWidth;
       at += Avx512::kWidth) {
    const Avx512::Bits hits = _mm512_cmpeq_epi8_mask(Avx512::Load(text + at), wanted);
    if (hits != 0) return text + at + LowestBit(hits);
  }
  return static_cast<const char*>(std::memchr(text + at, byte, textLength - at));
}

template <>
struct OpsOf<Avx512Set> {
  using Type = Avx512;
};
template struct Entries<Avx512Set>;

// Apart from its entry, whose frame (six saved registers, a stack aligned for 64-byte
// registers) a one-byte pattern would otherwise pay for.
const char* FindAvx512(const char* text, size_t textLength, const char* pattern,
                       size_t patternLength, const Plan* plan) {
  if (patternLength == 1) return FindByteAvx512(text, textLength, pattern[0]);
  return Entries<Avx512Set>::Enter(text, textLength, pattern, patternLength, plan);
}

}  // namespace vector_search
