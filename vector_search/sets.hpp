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
// first count bytes, ReachesNextPage(p, count), whether that load's register reaches past the
// page of its last byte, and LoadFirstInPage(p, count), the same load kept within that page;
// FirstLanes(count), which And leaves only the first count lanes marked; and ShortEqual(a, b,
// length), whether 17 to 64 bytes agree. Sse2 and Avx512 have BlockEqual(a, b), whether a
// register's bytes agree; Avx512 has Shifted<k>(a, b), the register k bytes on into the next.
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
// byte it leaves out may lie in a page that is not mapped: so a step may end anywhere, though
// where the register reaches into such a page the load is slow (ReachesNextPage).
//
// Lanes are bytes, zero where the position agrees: Equal is an XOR, And an OR (the compilers
// fold a pair into one three-input logic instruction) and Or a minimum, and only Mask compares
// into a mask register: on AMD EPYC family 26 model 2, built by GCC 12, a byte compare into a
// mask register issued about one every two TSC ticks, so that a round of eight of them ran at a
// third of a plain read, where XOR, OR and minimum keep up with the loads.
struct Avx512 : Register<64, true> {
  static constexpr size_t kPage = 4096;  // the smallest page of x86, which every larger one divides
  static Vector Splat(char byte) { return _mm512_set1_epi8(byte); }
  // Bits [0, count), 1 <= count <= 64.
  static Bits FirstBits(size_t count) { return ~uint64_t{0} >> (kWidth - count); }
  static Vector LoadFirst(const char* p, size_t count) {
    return _mm512_maskz_loadu_epi8(FirstBits(count), p);
  }
  // A masked load whose register reaches into a page that is not mapped takes an assist even
  // where its mask leaves out every byte there: about 400 TSC ticks a load, against 3, on AMD
  // EPYC family 26 model 2.
  static bool ReachesNextPage(const char* p, size_t count) {
    const uintptr_t last = reinterpret_cast<uintptr_t>(p + count - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(p + kWidth - 1);
    return ((last ^ end) & ~uintptr_t{kPage - 1}) != 0;
  }
  // Where the register would reach past that page, the bytes come from the aligned register
  // below, which holds them, moved down by whole words, then by the bits within them: F and
  // BW have no byte permute. Zeros in the other lanes, as LoadFirst gives.
  SEARCHBENCH_FORCE_INLINE static Vector LoadFirstInPage(const char* p, size_t count) {
    if (!ReachesNextPage(p, count)) return LoadFirst(p, count);
    const size_t shift = reinterpret_cast<uintptr_t>(p) & (kWidth - 1);
    const Vector block = _mm512_maskz_loadu_epi8(FirstBits(count) << shift, p - shift);
    // Word i takes the block's words shift / 8 + i and the one after, or zeros past the block;
    // the block is zero outside the count bytes, so the lanes past them come out zero. The
    // masked forms throughout: GCC 12 takes the others' undefined pass-through for a read of an
    // uninitialised value.
    const unsigned words = static_cast<unsigned>(shift / 8);
    const __m512i from =
        _mm512_add_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0), _mm512_set1_epi64(words));
    const __m512i low =
        _mm512_maskz_permutexvar_epi64(static_cast<__mmask8>(0xFF >> words), from, block);
    const __m512i high =
        _mm512_maskz_permutexvar_epi64(static_cast<__mmask8>(0xFF >> (words + 1)),
                                       _mm512_add_epi64(from, _mm512_set1_epi64(1)), block);
    const __m512i bits = _mm512_set1_epi64(static_cast<int64_t>(8 * (shift % 8)));
    return _mm512_or_si512(
        _mm512_maskz_srlv_epi64(0xFF, low, bits),
        _mm512_maskz_sllv_epi64(0xFF, high, _mm512_sub_epi64(_mm512_set1_epi64(64), bits)));
  }
  // Agreeing in the first count lanes only: the others, which LoadFirst left zero, set.
  static Lanes FirstLanes(size_t count) { return _mm512_movm_epi8(~FirstBits(count)); }
  static Lanes Equal(Vector a, Vector b) { return _mm512_xor_si512(a, b); }
  static Lanes And(Lanes a, Lanes b) { return _mm512_or_si512(a, b); }
  static Lanes Or(Lanes a, Lanes b) { return _mm512_min_epu8(a, b); }
  static Bits Mask(Lanes lanes) { return _mm512_testn_epi8_mask(lanes, lanes); }
  // Shifted<k>(a, b): the register from byte k of a on into b, 0 < k < 16; a register's 128-bit
  // lanes moved one on, then each byte-aligned with the next.
  static constexpr bool kShifts = true;
  template <int k>
  static Vector Shifted(Vector a, Vector b) {
    return _mm512_alignr_epi8(_mm512_maskz_alignr_epi64(0xFF, b, a, 2), a, k);
  }
  SEARCHBENCH_FORCE_INLINE static bool BlockEqual(const char* a, const char* b) {
    return _mm512_cmpneq_epi8_mask(Load(a), Load(b)) == 0;
  }
  // Whether the length bytes at a and at b agree, 16 < length <= 64: two registers of 16 or 32
  // bytes, the second ending at length, so that no load reads past either array.
  SEARCHBENCH_FORCE_INLINE static bool ShortEqual(const char* a, const char* b, size_t length) {
    if (length <= 32) {
      return Sse2::BlockEqual(a, b) && Sse2::BlockEqual(a + length - 16, b + length - 16);
    }
    const auto differ = [](const char* x, const char* y) {
      return _mm256_cmpneq_epi8_mask(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)));
    };
    return (differ(a, b) | differ(a + length - 32, b + length - 32)) == 0;
  }
};
#endif

}  // namespace
}  // namespace vector_search
