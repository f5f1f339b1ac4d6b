// The search with SSE2's 16-byte registers, the path of every x86 processor.
#include "vector_search/x86/sse2.hpp"

#include "vector_search/generic/verify.hpp"
#include "vector_search/x86/entries.hpp"
#include "vector_search/x86/instance.hpp"

namespace vector_search {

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
