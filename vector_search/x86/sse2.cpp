// The search with SSE2's 16-byte registers, the path of every x86 processor.
#include <cstdint>
#include <cstring>  // memchr

#include "vector_search/all/masks.hpp"
#include "vector_search/sets.hpp"
#include "vector_search/x86/searches.hpp"

namespace vector_search {
namespace {

// A text with fewer positions than an SSE2 register holds, a byte at a time;
// 2 <= patternLength <= textLength.
const char* SearchFewPositions(const char* text, size_t textLength, const char* pattern,
                               size_t patternLength, const Plan*);

struct Sse2Search : Sse2 {
  using Block = Sse2;
  static const char* FewerPositions(const char* text, size_t textLength, const char* pattern,
                                    size_t patternLength, const Plan* plan) {
    return SearchFewPositions(text, textLength, pattern, patternLength, plan);
  }
};
static_assert(VectorOps<Sse2Search>);

const char* SearchFewPositions(const char* text, size_t textLength, const char* pattern,
                               size_t patternLength, const Plan*) {
  const size_t positions = textLength - patternLength + 1;
  const size_t last = patternLength - 1;
  size_t spent = 0;  // the verification's count, of no use here: at most 15 verifications
  for (size_t at = 0; at < positions; ++at) {
    if (text[at] == pattern[0] && text[at + last] == pattern[last] &&
        Verify<Sse2Search>(text + at, pattern, patternLength, spent)) {
      return text + at;
    }
  }
  return nullptr;
}

}  // namespace

const char* FindByte(const char* text, size_t textLength, const char* pattern, size_t,
                     const Plan*) {
  const char byte = pattern[0];
  if (textLength >= Sse2::kWidth) {
    const uint32_t mask = Sse2::Mask(Sse2::Equal(Sse2::Load(text), Sse2::Splat(byte)));
    if (mask != 0) return text + LowestBit(mask);
    text += Sse2::kWidth;
    textLength -= Sse2::kWidth;
  }
  return static_cast<const char*>(std::memchr(text, byte, textLength));
}

constinit const SetSearches kSse2Searches = SearchesOf<Sse2Search>(FindByte);

}  // namespace vector_search
