// The search with SSE2's 16-byte registers, the path of every x86 processor.
#include "vector_search/x86/sse2.hpp"

#include "vector_search/generic/opening.hpp"
#include "vector_search/generic/scan.hpp"
#include "vector_search/generic/verify.hpp"
#include "vector_search/x86/entries.hpp"

namespace vector_search {

// Tries the start positions in ascending order, so the first that verifies is the leftmost match.
// The functions after it instantiate the generic opening and planned scan for 16-byte registers,
// which need at least 16 positions.
const char* SearchFewPositions(const char* text, size_t textLength, const char* pattern,
                               size_t patternLength) {
  // Ten text bytes and a four-byte pattern give 7 starts, 0 to 6; at 6 the pattern's last byte
  // falls on text[9], so no read passes the end.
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

const char* EnterSse2(const char* text, size_t textLength, const char* pattern,
                      size_t patternLength, const Plan* plan) {
  return EnterFor<Sse2>(text, textLength, pattern, patternLength, plan);
}

Outcome OpenSse2(const char* text, size_t textLength, const char* pattern, size_t patternLength) {
  return OpenFor<Sse2>(text, textLength, pattern, patternLength);
}

// The pattern is not an argument, so what the scan needs of it must come through plan, which is
// required here, while EnterSse2 takes a pointer.
const char* ScanSse2(const char* text, size_t textLength, const Plan& plan) {
  return ScanFor<Sse2>(text, textLength, plan);
}

}  // namespace vector_search
