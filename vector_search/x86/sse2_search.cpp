#include <emmintrin.h>  // SSE2: byte compares and the byte mask of a 16-byte register

#include <bit>
#include <cstdint>
#include <cstring>

#include "vector_search/all/masks.hpp"
#include "vector_search/vector_search.hpp"

namespace {

constexpr size_t kStep = sizeof(__m128i);  // candidate positions per step, one per byte lane

// Bit i set where block[i] is the pattern's first byte and block[i + lastOffset] its last.
// Both loads are unaligned and read block[0, 16) and block[lastOffset, lastOffset + 16).
uint32_t CandidateMask(const char* block, size_t lastOffset, __m128i first, __m128i last) {
  const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + lastOffset));
  const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last));
  return static_cast<uint32_t>(_mm_movemask_epi8(both));
}

// The bytes between the first and the last, which the filter has not looked at.
bool MiddleMatches(const char* candidate, const char* pattern, size_t patternLength) {
  return patternLength <= 2 || std::memcmp(candidate + 1, pattern + 1, patternLength - 2) == 0;
}

// The leftmost candidate of mask that is an occurrence, or null.
const char* FirstOccurrence(const char* block, uint32_t mask, const char* pattern,
                            size_t patternLength) {
  for (; mask != 0; mask &= mask - 1) {
    const char* candidate = block + std::countr_zero(mask);
    if (MiddleMatches(candidate, pattern, patternLength)) return candidate;
  }
  return nullptr;
}

}  // namespace

const char* Sse2Search(const char* text, size_t textLength, const char* pattern,
                       size_t patternLength) {
  if (patternLength == 0) return text;
  if (patternLength > textLength) return nullptr;
  const size_t positions = textLength - patternLength + 1;  // where an occurrence may start
  const size_t lastOffset = patternLength - 1;

  // Too few positions for one step: its second load would end past the text.
  if (positions < kStep) {
    for (size_t at = 0; at < positions; ++at) {
      if (text[at] == pattern[0] && text[at + lastOffset] == pattern[lastOffset] &&
          MiddleMatches(text + at, pattern, patternLength)) {
        return text + at;
      }
    }
    return nullptr;
  }

  const __m128i first = _mm_set1_epi8(pattern[0]);
  const __m128i last = _mm_set1_epi8(pattern[lastOffset]);
  // A step covers positions [at, at + 16); its second load ends at at + lastOffset + 16,
  // inside the text while at + 16 <= positions.
  size_t at = 0;
  for (; at + kStep <= positions; at += kStep) {
    const uint32_t mask = CandidateMask(text + at, lastOffset, first, last);
    if (mask == 0) continue;
    if (const char* found = FirstOccurrence(text + at, mask, pattern, patternLength)) return found;
  }
  if (at == positions) return nullptr;

  // The rest, fewer than 16 positions: one more step moved back so that its loads end at the
  // text's end, not past it, with the positions already seen masked off.
  const auto tail = vector_search::MovedBack(at, positions, kStep);
  return FirstOccurrence(text + tail.at,
                         CandidateMask(text + tail.at, lastOffset, first, last) & tail.unseen,
                         pattern, patternLength);
}
