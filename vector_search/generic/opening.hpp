// The opening and the entry, written once for any register width: the first positions of a
// text compared before any plan, and the hand-over to the planned stages behind them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/all/plan.hpp"
#include "vector_search/all/step_masks.hpp"
#include "vector_search/generic/opened.hpp"
#include "vector_search/generic/scan.hpp"
#include "vector_search/generic/vector_ops.hpp"
#include "vector_search/generic/verify.hpp"

namespace vector_search {
namespace {

// Positions the opening compares, and the verification it may spend on them, in byte
// compares. Ranking a pattern and setting up the planned scan cost some 20 ns, about what the
// opening's filter takes over 256 positions, so a search that ends within them (counting every
// match of a common pattern, one found near the start, a short text) never pays for a plan,
// and one that goes on loses at most that again. A pattern of 2 or 3 bytes is compared whole,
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

// Lane i is all ones where position at + i agrees with the pattern at every offset.
template <VectorOps Ops, size_t kCount>
SEARCHBENCH_FORCE_INLINE inline typename Ops::Vector OpeningCandidates(
    const char* text, const size_t (&offsets)[kCount], const typename Ops::Vector (&wanted)[kCount],
    size_t at) {
  typename Ops::Vector all = Ops::Equal(Ops::Load(text + at + offsets[0]), wanted[0]);
  for (size_t k = 1; k < kCount; ++k) {
    all = Ops::And(all, Ops::Equal(Ops::Load(text + at + offsets[k]), wanted[k]));
  }
  return all;
}

// The candidates of one register step at position at, lowest first. They are verified until
// the verification has cost more than kOpeningSpend, or kLateSpend past the first
// kOpeningPositions, after which the planned stages take over at the next candidate: the
// verification, one candidate's at most beyond the bound, is then linear in the pattern and
// independent of the text.
template <VectorOps Ops, bool kExact>
SEARCHBENCH_FORCE_INLINE inline Outcome OpeningResolve(const char* text, const char* pattern,
                                                       size_t patternLength, size_t at,
                                                       uint32_t mask, size_t& spent) {
  if (mask == 0) return kSearchOn;
  if constexpr (kExact) {
    return {text + at + LowestBit(mask), Outcome::kNoHandOver};
  } else {
    for (; mask != 0; mask &= mask - 1) {
      const size_t candidate = at + LowestBit(mask);
      if (spent > (candidate < kOpeningPositions ? kOpeningSpend : kLateSpend)) {
        return {nullptr, candidate};
      }
      spent += kCandidateCost;
      if (Verify<typename Ops::Block>(text + candidate, pattern, patternLength, spent)) {
        return {text + candidate, Outcome::kNoHandOver};
      }
    }
    return kSearchOn;
  }
}

// The opening on the bytes at offsets, over the first limit of the text's positions (all of
// a short text): one register step, then two between branches. Most searches it serves end
// within a few steps, which a round of the planned scan's four would make load more registers
// than they need. It is inlined into the entry, so that a search that ends in it makes no
// call at all.
template <VectorOps Ops, size_t kCount, bool kExact>
SEARCHBENCH_FORCE_INLINE inline Opened OpenOn(const char* text, size_t positions,
                                              const char* pattern, size_t patternLength,
                                              size_t limit) {
  using Vector = typename Ops::Vector;
  constexpr size_t kWidth = Ops::kWidth;
  size_t offsets[kCount];
  for (size_t k = 0; k < kCount; ++k) offsets[k] = kExact || k == 0 ? k : patternLength - 1;
  Vector wanted[kCount];
  for (size_t k = 0; k < kCount; ++k) wanted[k] = Ops::Splat(pattern[offsets[k]]);
  limit = positions <= kWholeOpeningPositions || limit > positions ? positions : limit;
  size_t spent = 0;
  const auto ended = [](const Outcome& outcome) {
    return outcome.found != nullptr ? Opened{outcome.found, Opened::kEnded}
                                    : Opened{nullptr, outcome.handOverAt};
  };
  const auto resolve = [&](size_t at, uint32_t mask) SEARCHBENCH_FORCE_INLINE {
    return OpeningResolve<Ops, kExact>(text, pattern, patternLength, at, mask, spent);
  };
  if (const Outcome outcome =
          resolve(0, Ops::Mask(OpeningCandidates<Ops>(text, offsets, wanted, 0)));
      outcome.Ends()) {
    return ended(outcome);
  }
  size_t at = kWidth;
  for (; at + 2 * kWidth <= limit; at += 2 * kWidth) {
    const Vector low = OpeningCandidates<Ops>(text, offsets, wanted, at);
    const Vector high = OpeningCandidates<Ops>(text, offsets, wanted, at + kWidth);
    if (Ops::Mask(Ops::Or(low, high)) == 0) [[likely]] {
      continue;
    }
    if (const Outcome outcome = resolve(at, Ops::Mask(low)); outcome.Ends()) {
      return ended(outcome);
    }
    if (const Outcome outcome = resolve(at + kWidth, Ops::Mask(high)); outcome.Ends()) {
      return ended(outcome);
    }
  }
  if (at + kWidth <= limit) {
    const Outcome outcome =
        resolve(at, Ops::Mask(OpeningCandidates<Ops>(text, offsets, wanted, at)));
    if (outcome.Ends()) return ended(outcome);
    at += kWidth;
  }
  if (at < limit) {
    const LastStep tail = MovedBack(at, limit, kWidth);
    const Outcome outcome = resolve(
        tail.at, Ops::Mask(OpeningCandidates<Ops>(text, offsets, wanted, tail.at)) & tail.unseen);
    if (outcome.Ends()) return ended(outcome);
  }
  return {nullptr, limit == positions ? Opened::kEnded : limit};
}

// The opening for a pattern: all of one of 2 or 3 bytes, else its first and last bytes. A
// load at offset k of a step at at + kWidth <= positions ends inside the text. patternLength
// >= 2 and textLength - patternLength + 1 >= Ops::kWidth.
template <VectorOps Ops>
SEARCHBENCH_FORCE_INLINE inline Opened OpenFor(const char* text, size_t textLength,
                                               const char* pattern, size_t patternLength) {
  const size_t positions = textLength - patternLength + 1;
  if (patternLength == 2) {
    return OpenOn<Ops, 2, true>(text, positions, pattern, 2, kShortOpeningPositions);
  }
  if (patternLength == 3) {
    return OpenOn<Ops, 3, true>(text, positions, pattern, 3, kShortOpeningPositions);
  }
  return OpenOn<Ops, 2, false>(text, positions, pattern, patternLength, kOpeningPositions);
}

// The planned scan of the widest set, Ops or one narrower, whose register the rest has the
// positions for; a byte at a time below the narrowest.
template <VectorOps Ops>
SEARCHBENCH_FORCE_INLINE inline const char* ScanRest(const char* rest, size_t restLength,
                                                     size_t restPositions, const Plan& plan,
                                                     const char* pattern, size_t patternLength) {
  if (restPositions >= Ops::kWidth) return Ops::Scan(rest, restLength, plan);
  if constexpr (requires { typename Ops::Narrower; }) {
    return ScanRest<typename Ops::Narrower>(rest, restLength, restPositions, plan, pattern,
                                            patternLength);
  } else {
    return Ops::FewPositions(rest, restLength, pattern, patternLength);
  }
}

// The planned stages for the text from position from on, where the opening handed over. Out
// of line: a search that ends in the opening then saves no register for them.
template <VectorOps Ops>
[[gnu::noinline]] const char* PlannedFor(const char* text, size_t textLength, const char* pattern,
                                         size_t patternLength, size_t from) {
  const char* rest = text + from;
  const size_t restLength = textLength - from;
  const size_t restPositions = restLength - patternLength + 1;
  // Ranked as for the whole text: how many places the plan ranks follows the text's length,
  // and an opening that hands over a few positions in must not halve them, or a 1024-byte
  // pattern's one rare byte at an odd place goes unseen.
  const Plan plan = PlanFor(pattern, patternLength, textLength);
  return ScanRest<Ops>(rest, restLength, restPositions, plan, pattern, patternLength);
}

// The whole search, the opening inline and the planned stages out of line, for the same
// arguments as OpenFor.
template <VectorOps Ops>
SEARCHBENCH_FORCE_INLINE inline const char* EnterFor(const char* text, size_t textLength,
                                                     const char* pattern, size_t patternLength) {
  const Opened opened = OpenFor<Ops>(text, textLength, pattern, patternLength);
  if (opened.resumeAt == Opened::kEnded) return opened.found;
  return PlannedFor<Ops>(text, textLength, pattern, patternLength, opened.resumeAt);
}

}  // namespace
}  // namespace vector_search
