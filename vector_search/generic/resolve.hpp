// The candidates of one register step, as the planned scan and the opening both take them:
// where the filter bytes agree, and which of those positions is an occurrence, verified within
// a budget.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/generic/outcome.hpp"
#include "vector_search/generic/vector_ops.hpp"
#include "vector_search/generic/verify.hpp"

namespace vector_search {
namespace {

// Whether the search stops here, at an occurrence or a hand-over.
SEARCHBENCH_FORCE_INLINE inline bool Ends(const Outcome& outcome) {
  return outcome.found != nullptr || outcome.handOverAt != Outcome::kNoHandOver;
}
constexpr Outcome kSearchOn{nullptr, Outcome::kNoHandOver};

template <typename Bits>
SEARCHBENCH_FORCE_INLINE inline size_t LowestBit(Bits mask) {
  // mask != 0; the builtin, not std::countr_zero, whose out-of-line copy could be another set's.
  if constexpr (sizeof(Bits) == 8) {
    return static_cast<size_t>(__builtin_ctzll(mask));
  } else {
    return static_cast<size_t>(__builtin_ctz(mask));
  }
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
// set with masked loads only.
template <VectorOps Ops, size_t kCount>
SEARCHBENCH_FORCE_INLINE inline typename Ops::Lanes FirstCandidates(
    const Filter<Ops, kCount>& filter, size_t at, size_t count) {
  typename Ops::Lanes all =
      Ops::Equal(Ops::LoadFirst(filter.lanes[0] + at, count), filter.wanted[0]);
  for (size_t k = 1; k < kCount; ++k) {
    all = Ops::And(all, Ops::Equal(Ops::LoadFirst(filter.lanes[k] + at, count), filter.wanted[k]));
  }
  return Ops::And(all, Ops::FirstLanes(count));
}

// The candidates of mask, bit i for position block + i, lowest first. An exact filter's lowest
// candidate is the answer. Otherwise each is verified until Budget::Exceeded(spent, at) says
// the verification has cost more than the scan so far is worth; the stage then hands over at
// that candidate.
template <VectorOps Ops, bool kExact, typename Budget>
SEARCHBENCH_FORCE_INLINE inline Outcome Resolve(const char* text, const char* pattern,
                                                size_t patternLength, size_t block,
                                                typename Ops::Bits mask, size_t& spent) {
  if constexpr (kExact) {
    return {text + block + LowestBit(mask), Outcome::kNoHandOver};
  } else {
    for (; mask != 0; mask &= mask - 1) {
      const size_t at = block + LowestBit(mask);
      if (Budget::Exceeded(spent, at)) return {nullptr, at};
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
