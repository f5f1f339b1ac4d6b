// The search with SSE2's 16-byte registers, the path of every x86 processor.
#include "vector_search/x86/sse2.hpp"

#include <cstdint>
#include <cstring>  // memchr

#include "vector_search/generic/verify.hpp"
#include "vector_search/x86/entries.hpp"
#include "vector_search/x86/instance.hpp"

namespace vector_search {

const char* FindByte(const char* text, size_t textLength, char byte) {
  if (textLength >= Sse2::kWidth) {
    const uint32_t mask = Sse2::Mask(Sse2::Equal(Sse2::Load(text), Sse2::Splat(byte)));
    if (mask != 0) return text + LowestBit(mask);
    text += Sse2::kWidth;
    textLength -= Sse2::kWidth;
  }
  return static_cast<const char*>(std::memchr(text, byte, textLength));
}

const char* FindSse2(const char* text, size_t textLength, const char* pattern, size_t patternLength,
                     const Plan* plan) {
  if (patternLength == 1) return FindByte(text, textLength, pattern[0]);
  const size_t positions = textLength - patternLength + 1;
  if (positions < kSse2Width) return SearchFewPositions(text, textLength, pattern, patternLength);
  return Entries<Sse2Set>::Enter(text, textLength, pattern, patternLength, plan);
}

const char* SearchFewPositions(const char* text, size_t textLength, const char* pattern,
                               size_t patternLength) {
  const size_t positions = textLength - patternLength + 1;
  const size_t last = patternLength - 1;
  size_t spent = 0;  // the verification's count, of no use here: at most 15 verifications
  for (size_t at = 0; at < positions; ++at) {
    if (text[at] == pattern[0] && text[at + last] == pattern[last] &&
        Verify<Sse2>(text + at, pattern, patternLength, spent)) {
      return text + at;
    }
  }
  return nullptr;
}

template <>
struct OpsOf<Sse2Set> {
  using Type = Sse2;
};
template struct Entries<Sse2Set>;

}  // namespace vector_search
