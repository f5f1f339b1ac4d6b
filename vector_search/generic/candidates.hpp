// A register step's candidates, as the planned scan and the opening both take them: where the
// filter bytes agree, which of those positions is an occurrence, by word and block compares
// that count what they cost, and the Outcome that a stage hands back.
//
// Like every generic header, everything here but Outcome has internal linkage, so that the code
// one set's source compiles cannot stand in for another's at link time, and it calls nothing
// from a library header for the same reason: an out-of-line copy of a library function
// compiled for AVX2 could be the one the linker keeps for the SSE2 path, and fault on a
// processor without AVX2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>  // memcpy of a word, which the compiler turns into one load

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/all/masks.hpp"
#include "vector_search/generic/vector_ops.hpp"

namespace vector_search {

// An occurrence; handing over the text from position handOverAt, where the verification
// stopped paying; or neither, which after a register means searching on and at the end of a
// scan or an opening means none in all it covered. Two words, so that it comes back in two
// registers: with a third, GCC returns it through the stack, storing its fields one by one and
// loading them as one vector, and each such load waits for the stores, which it cannot
// forward from. No member functions: an out-of-line copy compiled for one set could
// stand in for another's.
struct Outcome {
  static constexpr size_t kNoHandOver = ~size_t{0};
  const char* found;
  size_t handOverAt;
};

namespace {

// Whether the search stops here, at an occurrence or a hand-over.
SEARCHBENCH_FORCE_INLINE inline bool Ends(const Outcome& outcome) {
  return outcome.found != nullptr || outcome.handOverAt != Outcome::kNoHandOver;
}
constexpr Outcome kSearchOn{nullptr, Outcome::kNoHandOver};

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

// Past a word pair, blocks of the set's Block registers, the last moved back to end at length,
// overlapping the one before; a set with masked loads compares its own registers, and two
// overlapping narrower ones below a register's length. No load is masked: one whose register
// reached past the page of an array's end could take an assist.
template <VectorOps Ops>
SEARCHBENCH_FORCE_INLINE inline bool BlocksEqual(const char* text, const char* pattern,
                                                 size_t length, size_t& spent) {
  using Block = typename Ops::Block;
  constexpr size_t kBlock = Block::kWidth;
  if constexpr (Ops::kMasked) {
    if (length < kBlock) {
      spent += length;
      return Ops::ShortEqual(text, pattern, length);
    }
  } else {
    static_assert(kBlock <= 2 * sizeof(uint64_t), "the words cover what is shorter than a block");
  }
  size_t at = 0;
  for (; at + kBlock < length; at += kBlock) {
    if (!Block::BlockEqual(text + at, pattern + at)) {
      spent += at + kBlock;
      return false;
    }
  }
  spent += length;
  return Block::BlockEqual(text + length - kBlock, pattern + length - kBlock);
}

// Whether text[0, length) is pattern[0, length), for length >= 2; adds the bytes compared to
// spent. Word and block loads only, each inside both arrays. They take in the filter's bytes
// again, which costs nothing inside a word, where leaving them out would cost a mask.
template <VectorOps Ops>
SEARCHBENCH_FORCE_INLINE inline bool Verify(const char* text, const char* pattern, size_t length,
                                            size_t& spent) {
  if (length < 4) {
    spent += length;
    return WordsEqual<uint16_t>(text, pattern, length);
  }
  if (length <= 8) {
    spent += length;
    return WordsEqual<uint32_t>(text, pattern, length);
  }
  if (length <= 2 * sizeof(uint64_t)) {
    spent += length;
    return WordsEqual<uint64_t>(text, pattern, length);
  }
  return BlocksEqual<Ops>(text, pattern, length, spent);
}

// What one register step compares: lane k is the text moved on by the pattern's k-th filter
// offset, wanted[k] the pattern's byte there.
template <VectorOps Ops, size_t kCount>
struct Filter {
  const char* lanes[kCount];
  typename Ops::Vector wanted[kCount];
};

template <VectorOps Ops, size_t kCount>
SEARCHBENCH_FORCE_INLINE inline Filter<Ops, kCount> FilterOn(const char* text, const char* pattern,
                                                             const size_t* offsets) {
  Filter<Ops, kCount> filter;
  for (size_t k = 0; k < kCount; ++k) {
    filter.lanes[k] = text + offsets[k];
    filter.wanted[k] = Ops::Splat(pattern[offsets[k]]);
  }
  return filter;
}

// Lane i set where position at + i agrees with the pattern at every filter offset.
template <VectorOps Ops, size_t kCount>
SEARCHBENCH_FORCE_INLINE inline typename Ops::Lanes Candidates(const Filter<Ops, kCount>& filter,
                                                               size_t at) {
  typename Ops::Lanes all = Ops::Equal(Ops::Load(filter.lanes[0] + at), filter.wanted[0]);
  for (size_t k = 1; k < kCount; ++k) {
    all = Ops::And(all, Ops::Equal(Ops::Load(filter.lanes[k] + at), filter.wanted[k]));
  }
  return all;
}

// The same for the count positions from at, count <= kWidth, reading no byte past them: a
// set with masked loads only. Where the last lane's register, the one furthest on, ends in the
// page of its last byte read, every lane's ends in a page the text holds; where it would not,
// each lane's is kept within its page, for a few instructions more.
template <VectorOps Ops, size_t kCount>
SEARCHBENCH_FORCE_INLINE inline typename Ops::Lanes FirstCandidates(
    const Filter<Ops, kCount>& filter, size_t at, size_t count) {
  const auto all = [&](auto load) SEARCHBENCH_FORCE_INLINE {
    typename Ops::Lanes lanes = Ops::Equal(load(filter.lanes[0] + at, count), filter.wanted[0]);
    for (size_t k = 1; k < kCount; ++k) {
      lanes = Ops::And(lanes, Ops::Equal(load(filter.lanes[k] + at, count), filter.wanted[k]));
    }
    return Ops::And(lanes, Ops::FirstLanes(count));
  };
  if (!Ops::ReachesNextPage(filter.lanes[kCount - 1] + at, count)) [[likely]] {
    return all([](const char* p, size_t n)
                   SEARCHBENCH_FORCE_INLINE { return Ops::LoadFirst(p, n); });
  }
  return all([](const char* p, size_t n)
                 SEARCHBENCH_FORCE_INLINE { return Ops::LoadFirstInPage(p, n); });
}

// The candidates of mask, bit i for position block + i, lowest first. A whole-pattern filter's
// lowest candidate is the answer. Otherwise each is verified until budget.Exceeded(spent, at)
// says the verification has cost more than the scan so far is worth; the stage then hands over
// at that candidate.
template <VectorOps Ops, bool kWhole, typename Budget>
SEARCHBENCH_FORCE_INLINE inline Outcome VerifyCandidates(const char* text, const char* pattern,
                                                         size_t patternLength, size_t block,
                                                         typename Ops::Bits mask, size_t& spent,
                                                         const Budget& budget) {
  if constexpr (kWhole) {
    return {text + block + LowestBit(mask), Outcome::kNoHandOver};
  } else {
    for (; mask != 0; mask &= mask - 1) {
      const size_t at = block + LowestBit(mask);
      if (budget.Exceeded(spent, at)) return {nullptr, at};
      spent += kCandidateCost;
      if (Verify<Ops>(text + at, pattern, patternLength, spent)) {
        return {text + at, Outcome::kNoHandOver};
      }
    }
    return kSearchOn;
  }
}

}  // namespace
}  // namespace vector_search
