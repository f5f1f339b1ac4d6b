// Substring searches over byte arrays: the vector search, the first-and-last-byte filter it is
// measured against, and the linear-time search it hands its text to where its filter stops
// paying. Each finds the leftmost occurrence of pattern[0, patternLength) in text[0,
// textLength) and returns its address, or null; an empty pattern is found at text. Bytes
// compare exactly as unsigned values, 0 included, and none reads outside the two arrays.
#pragma once

#include <cstddef>

#include "vector_search/all/plan.hpp"

// Candidates filtered on the pattern's rarest bytes, a register of positions at a time with
// the widest vector instructions usable here, verified without a call; linear in textLength.
const char* VectorSearch(const char* text, size_t textLength, const char* pattern,
                         size_t patternLength);

// Candidates filtered on the pattern's first and last bytes, 16 positions a step with SSE2.
const char* Sse2Search(const char* text, size_t textLength, const char* pattern,
                       size_t patternLength);

// Two-Way: at most about 2 * textLength byte compares whatever the input; allocates nothing.
const char* TwoWaySearch(const char* text, size_t textLength, const char* pattern,
                         size_t patternLength);

// VectorSearch for one pattern in many texts, or in one text again and again, as when every
// match is counted: the pattern is planned once, here. It keeps pattern's address, not a copy.
class VectorSearcher {
 public:
  VectorSearcher(const char* pattern, size_t patternLength);
  // The empty pattern's, found at every text.
  constexpr VectorSearcher() = default;
  const char* Find(const char* text, size_t textLength) const;

 private:
  const char* pattern_ = nullptr;
  size_t patternLength_ = 0;
  vector_search::Plan plan_{};
};
