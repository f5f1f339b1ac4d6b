// The opening, written once for any register width: the first positions of a text compared on
// the pattern's first and last bytes, or on all of a 2- to 4-byte pattern, before any plan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/all/masks.hpp"
#include "vector_search/generic/candidates.hpp"
#include "vector_search/generic/vector_ops.hpp"

namespace vector_search {
namespace {

// Positions the opening compares, and the verification it may spend on them, in byte
// compares. Ranking a pattern and setting up the planned scan cost about what the opening's
// filter takes over 256 positions, so a search that ends within them (counting every match of
// a common pattern, one found near the start, a short text) never pays for a plan, and one
// that goes on loses at most that again. A 64-position opening misses the early matches of
// Russian text, whose letters take two bytes each.
constexpr size_t kOpeningPositions = 256;
constexpr size_t kOpeningSpend = kOpeningPositions;
// A text of at most this many positions is opened whole, and past the first
// kOpeningPositions its opening hands over at the next candidate once it has spent
// kLateSpend, about three candidates: on a short text the plan costs as much as the scan it
// would speed up, and only a filter that keeps failing is worth it.
constexpr size_t kWholeOpeningPositions = 4096;
constexpr size_t kLateSpend = 64;
// A set with masked loads opens a whole 2- to 4-byte pattern on the first 2048 positions: its
// step of 64 positions costs about what one of 16 costs SSE2, so the compare runs near the
// memory's rate without a plan. Past them the planned scan of a byte the table calls rare is
// the faster, and a pattern without one goes on in the opening after the hand-over, to
// kWholeOpeningPositions; nearer the start, the hand-over costs more than the opening saves.
constexpr size_t kMaskedWholeOpeningPositions = 2048;
// The opening's last step is moved back to end at its limit, so it needs a register's worth.
static_assert(kOpeningPositions >= 64 && kMaskedWholeOpeningPositions >= 64);

// The opening's verification bounds: kOpeningSpend, or kLateSpend past the first
// kOpeningPositions, after which the planned stages take over at the next candidate. The
// verification, one candidate's at most beyond the bound, is then linear in the pattern and
// independent of the text.
struct OpeningBudget {
  static bool Exceeded(size_t spent, size_t at) {
    return spent > (at < kOpeningPositions ? kOpeningSpend : kLateSpend);
  }
};

// The positions a pattern's opening compares before it hands over: a whole pattern's further
// where the set has masked loads.
template <VectorOps Ops, bool kWhole>
constexpr size_t kOpeningLimit =
    kWhole&& Ops::kMasked ? kMaskedWholeOpeningPositions : kOpeningPositions;

// The opening on kCount bytes, all of a pattern of 2 to 4 bytes (kWhole) or its first and
// last, over the first limit of the text's positions (all of a text of at most
// kWholeOpeningPositions): one register step, then two between branches. Most searches it
// serves end within a few steps, which a round of the planned scan's four would make load more
// registers than they need. It is inlined into the set's search, so that a search that ends in
// it makes no call at all. A load at offset k of a step at at + kWidth <= positions ends inside
// the text; positions >= Ops::kWidth unless the set has masked loads.
template <VectorOps Ops, size_t kCount, bool kWhole>
SEARCHBENCH_FORCE_INLINE inline Outcome Opening(const char* text, size_t positions,
                                                const char* pattern, size_t patternLength,
                                                size_t limit) {
  constexpr size_t kWidth = Ops::kWidth;
  // A set with masked loads compares a longer pattern's middle byte too, where its first and
  // last agree: its step costs it little, so the third compare rejects most false candidates
  // (a run of spaces, DNA's four letters) for less than their verification. Only in steps with
  // candidates: in every step, its load and compare made the opening slower than AVX2's on
  // ordinary text, where few steps have any.
  constexpr bool kThird = Ops::kMasked && !kWhole;
  const size_t offsets[4] = {0, kWhole ? 1 : patternLength - 1, 2, 3};
  const Filter<Ops, kCount> filter = FilterOn<Ops, kCount>(text, pattern, offsets);
  limit = positions <= kWholeOpeningPositions || limit > positions ? positions : limit;
  const Outcome none = {nullptr, limit == positions ? Outcome::kNoHandOver : limit};
  size_t spent = 0;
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
        // Positions from limit on are not in mask, so their bytes need not be read: a step of
        // fewer, a short text's, reads only its own.
        const typename Ops::Vector third =
            at + kWidth <= limit ? Ops::Load(text + at + middle)
                                 : Ops::LoadFirstInPage(text + at + middle, limit - at);
        mask &= Ops::Mask(Ops::Equal(third, Ops::Splat(pattern[middle])));
        if (mask == 0) return kSearchOn;
      }
    }
    return VerifyCandidates<Ops, kWhole, OpeningBudget>(text, pattern, patternLength, at, mask,
                                                        spent);
  };
  if constexpr (Ops::kMasked) {
    if (limit < kWidth) {
      const Outcome outcome = verify(0, Ops::Mask(FirstCandidates(filter, 0, limit)));
      return Ends(outcome) ? outcome : none;
    }
  }
  if (const Outcome outcome = verify(0, Ops::Mask(Candidates(filter, 0))); Ends(outcome))
    return outcome;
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
