// The opening and the entry, written once for any register width: the first positions of a
// text compared before any plan, and the hand-over to the planned stages behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>  // memcpy of a given plan

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/all/plan.hpp"
#include "vector_search/all/step_masks.hpp"
#include "vector_search/generic/outcome.hpp"
#include "vector_search/generic/resolve.hpp"
#include "vector_search/generic/vector_ops.hpp"

namespace vector_search {
namespace {

// Positions the opening compares, and the verification it may spend on them, in byte
// compares. Ranking a pattern and setting up the planned scan cost some 20 ns, about what the
// opening's filter takes over 256 positions, so a search that ends within them (counting every
// match of a common pattern, one found near the start, a short text) never pays for a plan,
// and one that goes on loses at most that again. A pattern of 2 to 4 bytes is compared whole,
// which leaves nothing to verify; a 64-position opening misses the early matches of Russian
// text, whose letters take two bytes each.
constexpr size_t kOpeningPositions = 256;
constexpr size_t kShortOpeningPositions = 256;
constexpr size_t kOpeningSpend = kOpeningPositions;
// A text of at most this many positions is opened whole, and past the first
// kOpeningPositions its opening hands over at the next candidate once it has spent
// kLateSpend, about three candidates: on a short text the plan costs as much as the scan it
// would speed up (a 16-byte pattern's ranks about 27 ns, the rest of a 1 KiB text about 20),
// and only a filter that keeps failing is worth it.
constexpr size_t kWholeOpeningPositions = 4096;
constexpr size_t kLateSpend = 64;
// The opening's last step is moved back to end at its limit, so it needs a register's worth.
static_assert(kShortOpeningPositions >= 32 && kOpeningPositions >= 32);
// A set with masked loads compares a longer pattern's middle byte too, where its first and
// last agree, and opens a pattern of 2 to 4 bytes on the first 2048 positions: a step of 64
// positions costs it about what one of 16 costs SSE2, so the third compare rejects most false
// candidates (a run of spaces, DNA's four letters) for less than their verification, and the
// whole-pattern compare of a short pattern runs near the memory's rate without a plan. The
// third byte is compared only in steps with candidates: in every step, its load and compare
// made the opening slower than AVX2's on ordinary text, where few steps have any. Past 2048
// positions the one-byte scan of a rare byte is the faster (C source's "{ re" at 13560: 0.7 of
// AVX2's time opened on 4096 positions, 0.8 on 2048; a pattern without one is opened on to
// kWholeOpeningPositions, by OpenOnTo), and below 1024 the 20 ns of hand-over
// cost more than the opening saved (a Chinese 2-byte match at 1260: 0.8 of AVX2's, 2.1 at
// 2048).
constexpr size_t kMaskedShortOpeningPositions = 2048;

// The opening's verification bounds: kOpeningSpend, or kLateSpend past the first
// kOpeningPositions, after which the planned stages take over at the next candidate. The
// verification, one candidate's at most beyond the bound, is then linear in the pattern and
// independent of the text.
struct OpeningBudget {
  static bool Exceeded(size_t spent, size_t at) {
    return spent > (at < kOpeningPositions ? kOpeningSpend : kLateSpend);
  }
};

// The opening on kCount bytes, all of a pattern of 2 to 4 bytes or its first and last, over
// the first limit of the text's positions (all of a short text): one register step, then two
// between branches. Most searches it serves end within a few steps, which a round of the
// planned scan's four would make load more registers than they need. It is inlined into the
// entry, so that a search that ends in it makes no call at all.
template <VectorOps Ops, size_t kCount, bool kExact>
SEARCHBENCH_FORCE_INLINE inline Outcome OpenOn(const char* text, size_t positions,
                                               const char* pattern, size_t patternLength,
                                               size_t limit) {
  constexpr size_t kWidth = Ops::kWidth;
  constexpr bool kThird = Ops::kMasked && !kExact;
  const size_t offsets[4] = {0, kExact ? 1 : patternLength - 1, 2, 3};
  const Filter<Ops, kCount> filter = FilterOn<Ops, kCount>(text, pattern, offsets);
  limit = positions <= kWholeOpeningPositions || limit > positions ? positions : limit;
  const Outcome none = {nullptr, limit == positions ? Outcome::kNoHandOver : limit};
  size_t spent = 0;
  const auto resolve = [&](size_t at, typename Ops::Bits mask) SEARCHBENCH_FORCE_INLINE {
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
        // Positions from limit on are not in mask, so their bytes need not be read.
        const size_t count = limit - at < kWidth ? limit - at : kWidth;
        mask &= Ops::Mask(
            Ops::Equal(Ops::LoadFirst(text + at + middle, count), Ops::Splat(pattern[middle])));
        if (mask == 0) return kSearchOn;
      }
    }
    return Resolve<Ops, kExact, OpeningBudget>(text, pattern, patternLength, at, mask, spent);
  };
  if constexpr (Ops::kMasked) {
    if (limit < kWidth) {
      const Outcome outcome = resolve(0, Ops::Mask(FirstCandidates(filter, 0, limit)));
      return Ends(outcome) ? outcome : none;
    }
  }
  if (const Outcome outcome = resolve(0, Ops::Mask(Candidates(filter, 0))); Ends(outcome))
    return outcome;
  size_t at = kWidth;
  for (; at + 2 * kWidth <= limit; at += 2 * kWidth) {
    const typename Ops::Lanes low = Candidates(filter, at);
    const typename Ops::Lanes high = Candidates(filter, at + kWidth);
    if (Ops::Mask(Ops::Or(low, high)) == 0) [[likely]] {
      continue;
    }
    if (const Outcome outcome = resolve(at, Ops::Mask(low)); Ends(outcome)) return outcome;
    if (const Outcome outcome = resolve(at + kWidth, Ops::Mask(high)); Ends(outcome))
      return outcome;
  }
  if (at + kWidth <= limit) {
    if (const Outcome outcome = resolve(at, Ops::Mask(Candidates(filter, at))); Ends(outcome)) {
      return outcome;
    }
    at += kWidth;
  }
  if (at < limit) {
    Outcome outcome;
    if constexpr (Ops::kMasked) {
      outcome = resolve(at, Ops::Mask(FirstCandidates(filter, at, limit - at)));
    } else {
      const LastStep tail = MovedBack<typename Ops::Bits>(at, limit, kWidth);
      outcome = resolve(tail.at, Ops::Mask(Candidates(filter, tail.at)) & tail.unseen);
    }
    if (Ends(outcome)) return outcome;
  }
  return none;
}

// The opening for a pattern: all of one of 2 to 4 bytes, else its first and last bytes (and
// its middle one, on a set with masked loads). A load at offset k of a step at at + kWidth <=
// positions ends inside the text. patternLength
// >= 2, and textLength - patternLength + 1 >= Ops::kWidth unless the set has masked loads.
template <VectorOps Ops>
SEARCHBENCH_FORCE_INLINE inline Outcome OpenFor(const char* text, size_t textLength,
                                                const char* pattern, size_t patternLength) {
  const size_t positions = textLength - patternLength + 1;
  constexpr size_t kShort = Ops::kMasked ? kMaskedShortOpeningPositions : kShortOpeningPositions;
  switch (patternLength) {
    case 2:
      return OpenOn<Ops, 2, true>(text, positions, pattern, 2, kShort);
    case 3:
      return OpenOn<Ops, 3, true>(text, positions, pattern, 3, kShort);
    case 4:
      return OpenOn<Ops, 4, true>(text, positions, pattern, 4, kShort);
    default:
      return OpenOn<Ops, 2, false>(text, positions, pattern, patternLength, kOpeningPositions);
  }
}

// A 2- to 4-byte pattern's opening again, from position from to kWholeOpeningPositions, for a
// text with more positions than that: where the opening stopped at kMaskedShortOpeningPositions
// on a pattern with no byte the table calls rare, whose planned scan would compare the same
// bytes and gain nothing for the plan's cost (German "son" at 3649: 0.72 of the time through the
// planned scan from 2048). Here, past the opening's hand-over, rather than in the opening: the
// ranks asked for there make Clang splat the pattern's bytes from general registers and GCC
// move the lanes' pointers out to vector ones, and a match at 330 takes 1.1 times as long.
template <VectorOps Ops>
SEARCHBENCH_FORCE_INLINE inline Outcome OpenOnTo(const char* text, size_t from, const char* pattern,
                                                 size_t patternLength) {
  const char* rest = text + from;
  const size_t positions = kWholeOpeningPositions - from;
  switch (patternLength) {
    case 2:
      return OpenOn<Ops, 2, true>(rest, positions, pattern, 2, positions);
    case 3:
      return OpenOn<Ops, 3, true>(rest, positions, pattern, 3, positions);
    default:
      return OpenOn<Ops, 4, true>(rest, positions, pattern, 4, positions);
  }
}

// The planned scan of the widest set, Ops or one narrower, whose register the rest has the
// positions for; a byte at a time below the narrowest. A set with masked loads takes any.
template <VectorOps Ops>
SEARCHBENCH_FORCE_INLINE inline const char* ScanRest(const char* rest, size_t restLength,
                                                     size_t restPositions, const Plan& plan,
                                                     const char* pattern, size_t patternLength) {
  if constexpr (Ops::kMasked) {
    return Ops::Scan(rest, restLength, plan);
  } else if (restPositions >= Ops::kWidth) {
    return Ops::Scan(rest, restLength, plan);
  } else if constexpr (requires { typename Ops::Narrower; }) {
    return ScanRest<typename Ops::Narrower>(rest, restLength, restPositions, plan, pattern,
                                            patternLength);
  } else {
    return Ops::FewPositions(rest, restLength, pattern, patternLength);
  }
}

// A given plan, copied out by its bytes: a searcher holds a plan's bytes, not a plan.
SEARCHBENCH_FORCE_INLINE inline Plan CopyOf(const Plan* given) {
  Plan plan;
  std::memcpy(&plan, given, sizeof plan);
  return plan;
}

// The planned stages for the text from position from on, where the opening handed over: the
// given plan, or one made here. Out of line: a search that ends in the opening then saves no
// register for them.
template <VectorOps Ops>
[[gnu::noinline]] const char* PlannedFor(const char* text, size_t textLength, const char* pattern,
                                         size_t patternLength, size_t from, const Plan* given) {
  const Plan plan = given != nullptr ? CopyOf(given) : PlanFor(pattern, patternLength);
  if constexpr (Ops::kMasked) {
    if (plan.exact && !plan.rareByte && from < kWholeOpeningPositions) {
      if (const Outcome more = OpenOnTo<Ops>(text, from, pattern, patternLength);
          more.found != nullptr) {
        return more.found;
      }
      from = kWholeOpeningPositions;
    }
  }
  const char* rest = text + from;
  const size_t restLength = textLength - from;
  const size_t restPositions = restLength - patternLength + 1;
  return ScanRest<Ops>(rest, restLength, restPositions, plan, pattern, patternLength);
}

// The whole search, the opening inline and the planned stages out of line, for the same
// arguments as OpenFor; plan is the pattern's, or null for one made when needed.
template <VectorOps Ops>
SEARCHBENCH_FORCE_INLINE inline const char* EnterFor(const char* text, size_t textLength,
                                                     const char* pattern, size_t patternLength,
                                                     const Plan* plan) {
  const Outcome opened = OpenFor<Ops>(text, textLength, pattern, patternLength);
  if (opened.handOverAt == Outcome::kNoHandOver) return opened.found;
  return PlannedFor<Ops>(text, textLength, pattern, patternLength, opened.handOverAt, plan);
}

}  // namespace
}  // namespace vector_search
