// The verifier: whether a candidate is an occurrence, by word and block compares that count
// what they cost. Like every generic header, everything here has internal linkage, so that the
// code one set's source compiles cannot stand in for another's at link time, and it calls
// nothing from a library header for the same reason: an out-of-line copy of a library function
// compiled for AVX2 could be the one the linker keeps for the SSE2 path, and fault on a
// processor without AVX2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>  // memcpy of a word, which the compiler turns into one load

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE

namespace vector_search {
namespace {

// The verifier's cost, in byte compares, charged for each candidate on top of the bytes it
// compares: what a mispredicted branch and the mask bookkeeping cost, about 16 bytes' worth
// of scan.
constexpr size_t kCandidateCost = 16;

template <typename Word>
SEARCHBENCH_FORCE_INLINE inline Word WordAt(const char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Two overlapping words cover any length from one word to two.
template <typename Word>
SEARCHBENCH_FORCE_INLINE inline bool WordsEqual(const char* a, const char* b, size_t length) {
  const size_t tail = length - sizeof(Word);
  return ((WordAt<Word>(a) ^ WordAt<Word>(b)) |
          (WordAt<Word>(a + tail) ^ WordAt<Word>(b + tail))) == 0;
}

// Whether text[0, length) is pattern[0, length), for length >= 2; adds the bytes compared to
// spent. Word and block loads only, each inside both arrays: the last one is moved back to
// end at length, overlapping the one before. They take in the filter's bytes again, which
// costs nothing inside a word, where leaving them out would cost a mask.
template <typename Block>
inline bool Verify(const char* text, const char* pattern, size_t length, size_t& spent) {
  if (length < 4) {
    spent += length;
    return WordsEqual<uint16_t>(text, pattern, length);
  }
  if (length <= 8) {
    spent += length;
    return WordsEqual<uint32_t>(text, pattern, length);
  }
  if (length <= 16) {
    spent += length;
    return WordsEqual<uint64_t>(text, pattern, length);
  }
  size_t at = 0;
  for (; at + 16 < length; at += 16) {
    if (!Block::BlockEqual(text + at, pattern + at)) {
      spent += at + 16;
      return false;
    }
  }
  spent += length;
  return Block::BlockEqual(text + length - 16, pattern + length - 16);
}

}  // namespace
}  // namespace vector_search
