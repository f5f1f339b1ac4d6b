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
#include "vector_search/generic/vector_ops.hpp"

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

// Past 16 bytes, a set with masked loads compares a register at a time and the last one
// masked; another compares 16-byte blocks, the last moved back to end at length, overlapping
// the one before.
template <VectorOps Ops>
SEARCHBENCH_FORCE_INLINE inline bool BlocksEqual(const char* text, const char* pattern,
                                                 size_t length, size_t& spent) {
  constexpr size_t kBlock = Ops::kMasked ? Ops::kWidth : 16;
  size_t at = 0;
  for (; at + kBlock < length; at += kBlock) {
    bool equal;
    if constexpr (Ops::kMasked) {
      equal = Ops::PrefixEqual(text + at, pattern + at, kBlock);
    } else {
      equal = Ops::Block::BlockEqual(text + at, pattern + at);
    }
    if (!equal) {
      spent += at + kBlock;
      return false;
    }
  }
  spent += length;
  if constexpr (Ops::kMasked) {
    return Ops::PrefixEqual(text + at, pattern + at, length - at);
  } else {
    return Ops::Block::BlockEqual(text + length - 16, pattern + length - 16);
  }
}

// Whether text[0, length) is pattern[0, length), for length >= 2; adds the bytes compared to
// spent. Word and block loads only, each inside both arrays. They take in the filter's bytes
// again, which costs nothing inside a word, where leaving them out would cost a mask.
template <VectorOps Ops>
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
  return BlocksEqual<Ops>(text, pattern, length, spent);
}

}  // namespace
}  // namespace vector_search
