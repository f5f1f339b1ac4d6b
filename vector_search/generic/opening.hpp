// The opening, written once for any register width: the first positions of a text compared on
// the pattern's first and last bytes, or on all of a 2- to 4-byte pattern, before any plan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/all/masks.hpp"
#include "vector_search/all/plan.hpp"
#include "vector_search/generic/candidates.hpp"
#include "vector_search/generic/vector_ops.hpp"

namespace vector_search {
namespace {

// A whole 2- to 4-byte pattern's opening, which verifies nothing, compares the first 256
// positions, or all of a text of up to 4096: ranking a pattern and setting up the planned scan
// cost about what its filter takes over 256 positions, so a search that ends within them
// (counting every match of a common pattern, one found near the start, a short text) never
// pays for a plan, and one that goes on loses at most that again. A 64-position opening misses
// the early matches of Russian text, whose letters take two bytes each.
constexpr size_t kOpeningPositions = 256;
constexpr size_t kWholeOpeningPositions = 4096;
// A set with masked loads opens a whole 2- to 4-byte pattern on the first 2048 positions: its
// step of 64 positions costs about what one of 16 costs SSE2, so the compare runs near the
// memory's rate without a plan. Past them the planned scan of a byte the table calls rare is
// the faster, and a pattern without one goes on in the opening after the hand-over, to
// kWholeOpeningPositions; nearer the start, the hand-over costs more than the opening saves.
constexpr size_t kMaskedWholeOpeningPositions = 2048;
// The opening's last step is moved back to end at its limit, so it needs a register's worth.
static_assert(kOpeningPositions >= 64 && kMaskedWholeOpeningPositions >= 64);

// A longer pattern's opening goes on while it has cost less than a plan would (PlanCost): a
// search that ends there never pays for a plan it did not need. Its steps cost about two of
// the verifier's units each, and, where candidates are few, run at 0.8 to 1.0 of the planned
// scan's rate, so it takes one step for each unit of the plan's cost: by then it has lost a
// fifth of a plan at most, and the planned scan is worth its cost. Its false candidates, which
// the planned scan on rarer bytes would mostly not meet, hand over sooner (OpeningBudget).
template <VectorOps Ops>
constexpr size_t OpeningPositions(size_t patternLength) {
  return PlanCost(patternLength) * Ops::kWidth;
}

// With masked loads, an opening whose middle byte has rejected every candidate of this many
// steps, each holding that byte once at most, hands over to a scan on that byte alone,
// flagging its hand-over kByMiddleByte: the text holds the first and last bytes nearly
// everywhere, as a text of a few values does (zeros, one letter), and the byte that told them
// apart, rare in it, is the one to filter on. Such a step
// costs a load, a compare and a branch more than one without candidates, a few cycles, and
// the one-byte scan asks for no plan; eight of them are half a 4 KiB text.
constexpr size_t kRejectedSteps = 8;
constexpr size_t kByMiddleByte = ~(~size_t{0} >> 1);
// The verification a longer pattern's opening may spend: what a plan costs, and a unit for
// every 16 positions scanned, so that a few candidates far apart never hand over. Past that
// it hands over at the next candidate, unless the rest of the text, at the rate the
// candidates came, would cost less than a plan. The verification, one candidate's at most
// beyond the bound, is linear in what the opening scans and the pattern.
// The plan's cost is taken only here, where a candidate is verified, so that a search with
// none keeps no register for it.
struct OpeningBudget {
  size_t patternLength;
  size_t positions;  // the text's
  bool Exceeded(size_t spent, size_t at) const {
    const size_t planCost = PlanCost(patternLength);
    return spent > planCost + at / 16 && spent * (positions - at) > planCost * at;
  }
};

// The positions a pattern's opening compares before it hands over: a whole pattern's further
// where the set has masked loads, a longer one's by what its plan costs, which a text of no
// more positions than the shortest pattern's never asks for.
template <VectorOps Ops, bool kWhole>
constexpr size_t OpeningLimit(size_t patternLength, size_t positions) {
  if constexpr (kWhole) {
    return Ops::kMasked ? kMaskedWholeOpeningPositions : kOpeningPositions;
  } else {
    constexpr size_t kShortest = OpeningPositions<Ops>(5);
    return positions <= kShortest ? positions : OpeningPositions<Ops>(patternLength);
  }
}

// The opening on kCount bytes, all of a pattern of 2 to 4 bytes (kWhole) or its first and
// last, over the first limitOf() of the text's positions (a whole pattern's over all of a text
// of at most kWholeOpeningPositions), but for the first seen < kWidth, compared already: one
// register step, then two between branches. Most searches
// it serves end within a few steps, which a round of the planned scan's four would make load more
// registers than they need. It is inlined into the set's search, so that a search that ends in
// it makes no call at all. A load at offset k of a step at at + kWidth <= positions ends inside
// the text; positions >= Ops::kWidth unless the set has masked loads.
template <VectorOps Ops, size_t kCount, bool kWhole, typename LimitOf>
SEARCHBENCH_FORCE_INLINE inline Outcome Opening(const char* text, size_t positions,
                                                const char* pattern, size_t patternLength,
                                                LimitOf limitOf, size_t seen = 0) {
  constexpr size_t kWidth = Ops::kWidth;
  // A set with masked loads compares a longer pattern's middle byte too, where its first and
  // last agree: its step costs it little, so the third compare rejects most false candidates
  // (a run of spaces, DNA's four letters) for less than their verification. Only in steps with
  // candidates: in every step, its load and compare made the opening slower than AVX2's on
  // ordinary text, where few steps have any.
  constexpr bool kThird = Ops::kMasked && !kWhole;
  const size_t offsets[4] = {0, kWhole ? 1 : patternLength - 1, 2, 3};
  const Filter<Ops, kCount> filter = FilterOn<Ops, kCount>(text, pattern, offsets);
  const OpeningBudget budget{patternLength, positions};
  size_t spent = 0;
  size_t rejected = 0;  // steps whose candidates the middle byte rejected, with masked loads
  const auto verify = [&](size_t at, typename Ops::Bits mask) SEARCHBENCH_FORCE_INLINE {
    if (mask == 0) return kSearchOn;
    // A lone candidate's third byte is compared on its own, which answers sooner than a
    // register's; a false one, like those the register rejects, costs no verification and so
    // does not bring the hand-over nearer.
    if constexpr (kThird) {
      // Taken here, on the way to a verification, so that the rounds keep no register for it.
      const size_t middle = patternLength / 2;
      if ((mask & (mask - 1)) == 0) {
        if (text[at + LowestBit(mask) + middle] != pattern[middle]) return kSearchOn;
      } else {
        // A step of fewer positions than a register, a short text's, reads only its own.
        const typename Ops::Vector third =
            at + kWidth <= positions ? Ops::Load(text + at + middle)
                                     : Ops::LoadFirstInPage(text + at + middle, positions - at);
        const typename Ops::Bits told = Ops::Mask(Ops::Equal(third, Ops::Splat(pattern[middle])));
        mask &= told;
        if (mask == 0) {
          // Counted where the step holds the middle byte once at most, as a text would where
          // a scan on it alone meets few candidates.
          if ((told & (told - 1)) == 0 && ++rejected == kRejectedSteps) {
            return Outcome{nullptr, at | kByMiddleByte};
          }
          return kSearchOn;
        }
      }
    }
    return VerifyCandidates<Ops, kWhole>(text, pattern, patternLength, at, mask, spent, budget);
  };
  if constexpr (Ops::kMasked) {
    if (positions < kWidth) {
      const Outcome outcome = verify(0, Ops::Mask(FirstCandidates(filter, 0, positions)));
      return Ends(outcome) ? outcome : kSearchOn;
    }
  }
  // Positions before seen were compared already.
  if (const Outcome outcome =
          verify(0, Ops::Mask(Candidates(filter, 0)) & (~typename Ops::Bits{0} << seen));
      Ends(outcome))
    return outcome;
  // Asked for only past the first step, so that a search that ends in it computes nothing for
  // the rest: every limit is at least a register's positions.
  size_t limit = limitOf();
  if (limit > positions || (kWhole && positions <= kWholeOpeningPositions)) limit = positions;
  const Outcome none = {nullptr, limit == positions ? Outcome::kNoHandOver : limit};
  size_t at = kWidth;
  for (; at + 2 * kWidth <= limit; at += 2 * kWidth) {
    const typename Ops::Lanes low = Candidates(filter, at);
    const typename Ops::Lanes high = Candidates(filter, at + kWidth);
    if (Ops::Mask(Ops::Or(low, high)) == 0) [[likely]] {
      continue;
    }
    if (const Outcome outcome = verify(at, Ops::Mask(low)); Ends(outcome)) return outcome;
    if (const Outcome outcome = verify(at + kWidth, Ops::Mask(high)); Ends(outcome)) return outcome;
  }
  if (at + kWidth <= limit) {
    if (const Outcome outcome = verify(at, Ops::Mask(Candidates(filter, at))); Ends(outcome)) {
      return outcome;
    }
    at += kWidth;
  }
  if (at < limit) {
    // Fewer than a register's positions are left: one more step moved back to end at limit,
    // with every set, since a masked one would read on past limit.
    const LastStep tail = MovedBack<typename Ops::Bits>(at, limit, kWidth);
    if (const Outcome outcome =
            verify(tail.at, Ops::Mask(Candidates(filter, tail.at)) & tail.unseen);
        Ends(outcome)) {
      return outcome;
    }
  }
  return none;
}

}  // namespace
}  // namespace vector_search
