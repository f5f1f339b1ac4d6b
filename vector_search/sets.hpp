// Each x86 instruction set as the vector search uses it, for its own sources and for tools: the
// set's byte registers and the operations the search makes on them, for a tool that reads or
// compares text with the same instructions; and the search on one set, for one that sets the
// sets' paths side by side in one process, where VectorSearch takes the widest set the
// processor has, or the one SEARCHBENCH_ISA caps it to, once for the whole process.
//
// Registers: A set's struct is there only in a source compiled for the set (Sse2 in every
// x86-64 build and a 32-bit one given -msse2; Avx2 with -mavx2; Avx512 with -mavx512f and
// -mavx512bw), and its code runs only where platform::IsaUsable says the set is.
//
// Every set has: Vector, kWidth byte lanes; Load(p), kWidth bytes from any address; Splat(byte);
// Equal(a, b), Lanes marking where two agree, in the set's own form; And, the lanes both mark;
// Or, those either marks; Mask(lanes), Bits with bit i for lane i. Lanes are all ones where
// SSE2 and AVX2 agree, and a zero byte with AVX-512, so And and Or are not the bytes' AND and
// OR there. A set with masked loads (kMasked) also has LoadFirst(p, count), reading only the
// first count bytes; FirstLanes(count), which And leaves only the first count lanes marked;
// and PrefixEqual(a, b, count). Sse2 has BlockEqual(a, b), whether 16 bytes agree.
#pragma once

#include <immintrin.h>  // the sets' intrinsics; each is compiled only where its set is enabled

#include <cstddef>
#include <cstdint>
#include <cstring>      // memcpy of a register's bytes, which the compiler turns into one load
#include <type_traits>  // conditional_t

#include "platform/processor.hpp"
#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE

namespace vector_search {

// VectorSearch as it runs where isa is the set in use; isa must be usable here
// (platform::IsaUsable).
const char* SearchOn(platform::VectorIsa isa, const char* text, size_t textLength,
                     const char* pattern, size_t patternLength);

// In every source that includes it a copy of its own, compiled with that source's
// instructions: one shared definition could be the copy of a wider set's source, and run its
// instructions on a processor without them.
namespace {

template <size_t kBytes>
struct RegisterOf;
template <>
struct RegisterOf<16> {
  using Type = __m128i;
};
template <>
struct RegisterOf<32> {
  using Type = __m256i;
};
template <>
struct RegisterOf<64> {
  using Type = __m512i;
};

// What every set has alike: the register of its width, its mask, a load from any address.
template <size_t kBytes, bool kMaskedLoads>
struct Register {
  using Vector = typename RegisterOf<kBytes>::Type;
  using Lanes = Vector;  // a register too, in the form the set's Equal gives
  using Bits = std::conditional_t<(kBytes > 32), uint64_t, uint32_t>;  // a bit for each lane
  static constexpr size_t kWidth = kBytes;
  static constexpr bool kMasked = kMaskedLoads;
  static_assert(sizeof(Vector) == kWidth && sizeof(Bits) * 8 >= kWidth);
  SEARCHBENCH_FORCE_INLINE static Vector Load(const char* p) {
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
};

// 16 byte lanes, a byte mask of them. SSE2 is part of every x86-64 processor, and the 32-bit
// build is compiled with it.
struct Sse2 : Register<16, false> {
  static Vector Splat(char byte) { return _mm_set1_epi8(byte); }
  static Lanes Equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Lanes And(Lanes a, Lanes b) { return _mm_and_si128(a, b); }
  static Lanes Or(Lanes a, Lanes b) { return _mm_or_si128(a, b); }
  static Bits Mask(Lanes v) { return static_cast<Bits>(_mm_movemask_epi8(v)); }
  SEARCHBENCH_FORCE_INLINE static bool BlockEqual(const char* a, const char* b) {
    return Mask(Equal(Load(a), Load(b))) == 0xFFFF;
  }
};

#if defined(__AVX2__)
// 32 byte lanes, a byte mask of them.
struct Avx2 : Register<32, false> {
  static Vector Splat(char byte) { return _mm256_set1_epi8(byte); }
  static Lanes Equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static Lanes And(Lanes a, Lanes b) { return _mm256_and_si256(a, b); }
  static Lanes Or(Lanes a, Lanes b) { return _mm256_or_si256(a, b); }
  static Bits Mask(Lanes v) { return static_cast<Bits>(_mm256_movemask_epi8(v)); }
};
#endif

#if defined(__AVX512F__) && defined(__AVX512BW__)
// 64 byte lanes and mask registers. A masked load reads only the bytes its mask selects, and a
// byte it leaves out may lie in a page that is not mapped: so a step may end anywhere.
//
// Lanes are bytes, zero where the position agrees: Equal is an XOR, And an OR (the compilers
// fold a pair into one three-input logic instruction) and Or a minimum, and only Mask compares
// into a mask register: on AMD EPYC family 26 model 2, built by GCC 12, a byte compare into a
// mask register issued about one every two TSC ticks, so that a round of eight of them ran at a
// third of a plain read, where XOR, OR and minimum keep up with the loads.
struct Avx512 : Register<64, true> {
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
#endif

}  // namespace
}  // namespace vector_search
