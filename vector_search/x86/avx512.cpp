// The search with AVX-512's 64-byte registers and mask registers. Only this source is compiled
// with AVX-512 (F, BW, VL) and BMI enabled, and its functions are called only on a processor
// that has them and whose operating system saves their state.
#include <cstdint>
#include <cstring>  // memchr

#include "vector_search/all/masks.hpp"
#include "vector_search/sets.hpp"
#include "vector_search/x86/searches.hpp"

namespace vector_search {
namespace {

// A masked load reads only the bytes its mask selects, so the tail of a scan, a short text and
// the last block of a verification each take one step with no byte loop.
struct Avx512Search : Avx512 {
  using Block = Avx512;
  using Narrow = Sse2;  // the first positions of a whole pattern

  // The scan's rounds prefetch this far ahead: with the processor's own prefetch alone, its
  // 64-byte loads, one lane of them unaligned, scanned a text in memory below memchr's rate and
  // one in the second-level cache below what the loads allow.
  static constexpr size_t kPrefetchAhead = 4096;
};
static_assert(VectorOps<Avx512Search>);

// A one-byte search's registers after its first 16 positions, before memchr takes the rest:
// memchr's call costs about what four of them do (on AMD EPYC family 26 model 2 with GCC 12, a
// byte at 118 took 2.4-2.7 ns through memchr, 1.8-2.1 so), and from 1000 positions on the two
// are alike.
constexpr size_t kByteSteps = 4;

// The first 16 positions as every set takes them, where a 16-byte compare answers soonest,
// then kByteSteps registers, then memchr.
const char* FindByteAvx512(const char* text, size_t textLength, const char* pattern,
                           size_t patternLength, const Plan* plan) {
  if (textLength < 16 + Avx512::kWidth)
    return FindByte(text, textLength, pattern, patternLength, plan);
  const char byte = pattern[0];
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

}  // namespace

constinit const SetSearches kAvx512Searches = SearchesOf<Avx512Search>(FindByteAvx512);

}  // namespace vector_search
