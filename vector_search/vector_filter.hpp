// The vector search's scan, written once for any register width. Two sources compile it, one
// for SSE2 and one with AVX2 enabled; everything here has internal linkage so that neither's
// code can stand in for the other's at link time, and it calls nothing from a library header
// for the same reason: an out-of-line copy of a library function compiled for AVX2 could be
// the one the linker keeps for the SSE2 path, and fault on a processor without AVX2.
#pragma once

#include <emmintrin.h>  // SSE2: the 16-byte compares of the verification, on both paths

#include <cstddef>
#include <cstdint>
#include <cstring>  // memcpy of a word, which the compiler turns into one load
#include <utility>  // std::index_sequence, which generates the unrolled steps

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/two_way.hpp"

namespace compare::vector_filter {

// What the scan compares: the bytes of the pattern at up to four offsets, ascending. When
// they are the whole pattern (2 or 3 bytes) a candidate is an occurrence; otherwise it is
// verified.
struct Plan {
  const char* pattern;
  size_t patternLength;
  size_t offsets[4];
  size_t count;   // offsets in use, 1 to 4
  bool exact;     // the offsets cover the whole pattern
  size_t rarest;  // which of the offsets holds the rarest byte
  bool rareByte;  // that byte is rare enough in text for a scan on it alone to pay
};

// The whole of a pattern of 2 or 3 bytes; otherwise its rarest byte and the rarest byte unlike
// it, or, when all its bytes are alike, its first and last. patternLength >= 2. On a short
// text only some of the pattern's places are ranked.
Plan PlanFor(const char* pattern, size_t patternLength, size_t textLength);

// The plan's rarest byte alone.
inline Plan OneBytePlan(const Plan& plan) {
  return {plan.pattern, plan.patternLength, {plan.offsets[plan.rarest], 0, 0, 0}, 1, false, 0,
          true};
}

// For a text where two bytes pass too often (DNA, machine code, a text that repeats): the
// plan's two offsets, and the pattern's first and last places, or where one of those is taken
// already, its rarest other places. The pattern is at least 4 bytes long. Places far apart
// break up a text's short repetitions, which two neighbouring places would share.
Plan WiderPlan(const Plan& plan);

// The scans of the two instruction sets; textLength - patternLength + 1 is at least their
// register width, 16 or 32. Out of line: inlined where the plan is made, the scan's rounds
// lost registers to the plan's values and read their bound from the stack.
[[gnu::noinline]] const char* SearchSse2(const char* text, size_t textLength, const Plan& plan);
[[gnu::noinline]] const char* SearchAvx2(const char* text, size_t textLength, const Plan& plan);

// Where the opening left a search: at an occurrence, at none in the whole text (resumeAt is
// kEnded for both), or at the position the planned stages go on from.
struct Opened {
  static constexpr size_t kEnded = ~size_t{0};
  const char* found;
  size_t resumeAt;
};

// The openings of the two instruction sets: the first positions of the text compared on the
// pattern's first and last bytes, or on all of a 2- or 3-byte pattern, before any plan.
// patternLength >= 2 and textLength - patternLength + 1 is at least their register width.
Opened OpenSse2(const char* text, size_t textLength, const char* pattern, size_t patternLength);
Opened OpenAvx2(const char* text, size_t textLength, const char* pattern, size_t patternLength);

// The whole search in each instruction set, the opening inline and the planned stages out of
// line, for the same arguments as the openings.
const char* EnterSse2(const char* text, size_t textLength, const char* pattern,
                      size_t patternLength);
const char* EnterAvx2(const char* text, size_t textLength, const char* pattern,
                      size_t patternLength);

// A text with fewer positions than a 16-byte register holds, a byte at a time;
// 2 <= patternLength <= textLength.
const char* SearchFewPositions(const char* text, size_t textLength, const char* pattern,
                               size_t patternLength);

namespace {

// Register steps per round of the scan. One round tests the OR of its steps' candidates with
// one branch: 4 steps take 8 loads, 8 compares and 4 ANDs between branches, which keeps the
// loop at the load ports' rate rather than one taken branch per step.
constexpr size_t kUnroll = 4;

// The verifier's cost, in byte compares, charged for each candidate on top of the bytes it
// compares: what a mispredicted branch and the mask bookkeeping cost, about 16 bytes' worth
// of scan.
constexpr size_t kCandidateCost = 16;
// How much verification a stage of the scan may spend before the rest of the text goes to
// the next: one byte compare per kScanPerCompare bytes scanned, plus kSlack at the start, so
// that a few early candidates never switch. On two or four bytes, one compare per byte: past
// that the filter costs about what a linear-time search does. On one byte, whose scan runs
// at memchr's rate (one load a register, against two), one per 16 bytes and a slack of two
// candidates, since a byte the table calls rare may be common in this text: past that the
// two-byte scan is the faster.
struct Budget {
  size_t scanPerCompare;
  size_t slack;
};
constexpr Budget kOneByteBudget{16, 64};
constexpr Budget kBudget{1, 1024};

SEARCHBENCH_FORCE_INLINE inline uint32_t LowestBit(uint32_t mask) {
  return static_cast<uint32_t>(__builtin_ctz(mask));  // mask != 0
}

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

SEARCHBENCH_FORCE_INLINE inline bool BlockEqual(const char* a, const char* b) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF;
}

// Whether text[0, length) is pattern[0, length), for length >= 2; adds the bytes compared to
// spent. Word and block loads only, each inside both arrays: the last one is moved back to
// end at length, overlapping the one before. They take in the filter's bytes again, which
// costs nothing inside a word, where leaving them out would cost a mask.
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
    if (!BlockEqual(text + at, pattern + at)) {
      spent += at + 16;
      return false;
    }
  }
  spent += length;
  return BlockEqual(text + length - 16, pattern + length - 16);
}

// Where a scan stands after a register's candidates: an occurrence; handing over the text
// from position handOverAt, where the verification stopped paying; or neither, which after
// a register means searching on and at the end of a scan means none. Two words, so that it
// comes back in two registers: with a third, GCC returned it through the stack, storing its
// fields one by one and loading them as one vector, and each such load waited some 20
// cycles for the stores it could not forward from.
struct Outcome {
  static constexpr size_t kNoHandOver = ~size_t{0};
  const char* found;
  size_t handOverAt;

  bool Ends() const { return found != nullptr || handOverAt != kNoHandOver; }
};
constexpr Outcome kSearchOn{nullptr, Outcome::kNoHandOver};

// The candidates of one register step at position block, lowest first. An exact filter's
// lowest candidate is the answer. Otherwise each is verified until the verification has cost
// more than the scan so far is worth.
template <bool kExact, size_t kScanPerCompare, size_t kSlack>
SEARCHBENCH_FORCE_INLINE inline Outcome Resolve(const char* text, const Plan& plan, size_t block,
                                                uint32_t mask, size_t& spent) {
  if constexpr (kExact) {
    return {text + block + LowestBit(mask), Outcome::kNoHandOver};
  } else {
    for (; mask != 0; mask &= mask - 1) {
      const size_t at = block + LowestBit(mask);
      if (spent > at / kScanPerCompare + kSlack) return {nullptr, at};
      spent += kCandidateCost;
      if (Verify(text + at, plan.pattern, plan.patternLength, spent)) {
        return {text + at, Outcome::kNoHandOver};
      }
    }
    return kSearchOn;
  }
}

// The scan. Ops gives the register type, its width and the operations on it. A step at
// position at loads text[at + offset, at + offset + width) for each offset, which ends inside
// the text while at + width <= positions, since offset <= patternLength - 1. The rounds are
// written out from an index sequence, not a loop over an array, so that their registers stay
// registers.
template <typename Ops, size_t kCount, bool kExact, size_t kScanPerCompare = kBudget.scanPerCompare,
          size_t kSlack = kBudget.slack>
class Scanner {
 public:
  using Vector = typename Ops::Vector;
  static constexpr size_t kWidth = Ops::kWidth;
  using Round = std::make_index_sequence<kUnroll>;

  Scanner(const char* text, size_t textLength, const Plan& plan)
      : text_(text), textLength_(textLength), plan_(plan) {
    for (size_t k = 0; k < kCount; ++k) {
      lanes_[k] = text + plan.offsets[k];
      wanted_[k] = Ops::Splat(plan.pattern[plan.offsets[k]]);
    }
  }

  // An occurrence, a hand-over, or neither for none.
  Outcome Run() {
    const size_t positions = textLength_ - plan_.patternLength + 1;
    // One step before the rounds: a search that ends early, as most do when every match is
    // counted, then pays for one register of loads, not a round's.
    if (const Outcome outcome = ResolveStep(0, Candidates(0)); outcome.Ends()) return outcome;
    size_t at = kWidth;
    for (; at + kUnroll * kWidth <= positions; at += kUnroll * kWidth) {
      Vector steps[kUnroll];
      if (!RoundHasCandidates(at, steps, Round{})) [[likely]] {
        continue;
      }
      if (const Outcome outcome = ResolveRound(at, steps, Round{}); outcome.Ends()) {
        return outcome;
      }
    }
    for (; at + kWidth <= positions; at += kWidth) {
      if (const Outcome outcome = ResolveStep(at, Candidates(at)); outcome.Ends()) return outcome;
    }
    if (at == positions) return kSearchOn;

    // Fewer than a register's positions are left: one more step moved back to end at the
    // text's end, with the positions already seen masked off.
    const size_t back = positions - kWidth;
    const uint32_t unseen = ~uint32_t{0} << (at - back);
    return ResolveStep(back, Candidates(back), unseen);
  }

 private:
  // Lane i is all ones where position at + i is a candidate.
  SEARCHBENCH_FORCE_INLINE Vector Candidates(size_t at) const {
    Vector all = Ops::Equal(Ops::Load(lanes_[0] + at), wanted_[0]);
    for (size_t k = 1; k < kCount; ++k) {
      all = Ops::And(all, Ops::Equal(Ops::Load(lanes_[k] + at), wanted_[k]));
    }
    return all;
  }

  template <size_t... u>
  SEARCHBENCH_FORCE_INLINE bool RoundHasCandidates(size_t at, Vector (&steps)[kUnroll],
                                                   std::index_sequence<u...>) const {
    ((steps[u] = Candidates(at + u * kWidth)), ...);
    Vector any = steps[0];
    ((any = Ops::Or(any, steps[u])), ...);
    return Ops::Mask(any) != 0;
  }

  SEARCHBENCH_FORCE_INLINE Outcome ResolveStep(size_t at, Vector candidates,
                                               uint32_t unseen = ~uint32_t{0}) {
    const uint32_t mask = Ops::Mask(candidates) & unseen;
    if (mask == 0) return kSearchOn;
    return Resolve<kExact, kScanPerCompare, kSlack>(text_, plan_, at, mask, spent_);
  }

  template <size_t... u>
  SEARCHBENCH_FORCE_INLINE Outcome ResolveRound(size_t at, const Vector (&steps)[kUnroll],
                                                std::index_sequence<u...>) {
    Outcome outcome = kSearchOn;
    static_cast<void>(((outcome = ResolveStep(at + u * kWidth, steps[u])).Ends() || ...));
    return outcome;
  }

  const char* text_;
  size_t textLength_;
  const Plan& plan_;
  const char* lanes_[kCount];
  Vector wanted_[kCount];
  size_t spent_ = 0;  // the verification's cost so far, in byte compares
};

// Positions the opening compares, and the verification it may spend on them, in byte
// compares. Ranking a pattern and setting up the planned scan cost some 20 ns, about what the
// opening's filter takes over 256 positions, so a search that ends within them (counting every
// match of a common pattern, one found near the start, a short text) never pays for a plan,
// and one that goes on loses at most that again. A pattern of 2 or 3 bytes is compared whole,
// which leaves nothing to verify; on 64 positions its opening missed the early matches of
// Russian text, whose letters take two bytes each.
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
template <typename Ops, size_t kCount>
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
template <bool kExact>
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
      if (Verify(text + candidate, pattern, patternLength, spent)) {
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
template <typename Ops, size_t kCount, bool kExact>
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
    return OpeningResolve<kExact>(text, pattern, patternLength, at, mask, spent);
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
    // As the scan's tail: one step moved back to end at limit, the positions seen masked off.
    const size_t back = limit - kWidth;
    const uint32_t unseen = ~uint32_t{0} << (at - back);
    const Outcome outcome =
        resolve(back, Ops::Mask(OpeningCandidates<Ops>(text, offsets, wanted, back)) & unseen);
    if (outcome.Ends()) return ended(outcome);
  }
  return {nullptr, limit == positions ? Opened::kEnded : limit};
}

// The opening for a pattern: all of one of 2 or 3 bytes, else its first and last bytes. A
// load at offset k of a step at at + kWidth <= positions ends inside the text.
template <typename Ops>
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

// The scan for a plan, its compare count and exactness fixed at compile time. The text is
// scanned in stages, each taking the rest of it from where the one before stopped paying:
// the pattern's rarest byte alone, when that is rare in text; then the whole of a short
// pattern, which ends the search, or the two rarest bytes of a longer one, four of its bytes,
// and last the linear-time search.
template <typename Ops>
const char* ScanFor(const char* text, size_t textLength, const Plan& plan) {
  size_t at = 0;  // where the current stage starts
  // Whether the stage ended the search; if not, at moves to where it handed over.
  const auto ended = [&](const Outcome& outcome) {
    if (outcome.handOverAt == Outcome::kNoHandOver) return true;
    at += outcome.handOverAt;
    return false;
  };
  // Room for one more register step after a hand-over.
  const auto room = [&] { return textLength - at - plan.patternLength + 1 >= Ops::kWidth; };
  using OneByte = Scanner<Ops, 1, false, kOneByteBudget.scanPerCompare, kOneByteBudget.slack>;
  if (plan.rareByte) {
    if (const Outcome o = OneByte(text, textLength, OneBytePlan(plan)).Run(); ended(o)) {
      return o.found;
    }
    if (!room()) return TwoWaySearch(text + at, textLength - at, plan.pattern, plan.patternLength);
  }
  if (plan.exact) {
    if (plan.count == 2) return Scanner<Ops, 2, true>(text + at, textLength - at, plan).Run().found;
    return Scanner<Ops, 3, true>(text + at, textLength - at, plan).Run().found;
  }
  if (const Outcome o = Scanner<Ops, 2, false>(text + at, textLength - at, plan).Run(); ended(o)) {
    return o.found;
  }
  if (room()) {
    const Plan wider = WiderPlan(plan);
    if (const Outcome o = Scanner<Ops, 4, false>(text + at, textLength - at, wider).Run();
        ended(o)) {
      return o.found;
    }
  }
  return TwoWaySearch(text + at, textLength - at, plan.pattern, plan.patternLength);
}

// The planned stages for the text from position from on, where the opening handed over. Out
// of line: a search that ends in the opening then saves no register for them.
template <typename Ops>
[[gnu::noinline]] const char* PlannedFor(const char* text, size_t textLength, const char* pattern,
                                         size_t patternLength, size_t from) {
  const char* rest = text + from;
  const size_t restLength = textLength - from;
  const size_t restPositions = restLength - patternLength + 1;
  // Ranked as for the whole text: how many places the plan ranks follows the text's length,
  // and an opening that hands over a few positions in must not halve them (a 1024-byte
  // pattern whose one rare byte sits at an odd place then went unseen).
  const Plan plan = PlanFor(pattern, patternLength, textLength);
  if constexpr (Ops::kWidth == 32) {
    if (restPositions >= 32) return SearchAvx2(rest, restLength, plan);
  }
  if (restPositions >= 16) return SearchSse2(rest, restLength, plan);
  return SearchFewPositions(rest, restLength, pattern, patternLength);
}

template <typename Ops>
SEARCHBENCH_FORCE_INLINE inline const char* EnterFor(const char* text, size_t textLength,
                                                     const char* pattern, size_t patternLength) {
  const Opened opened = OpenFor<Ops>(text, textLength, pattern, patternLength);
  if (opened.resumeAt == Opened::kEnded) return opened.found;
  return PlannedFor<Ops>(text, textLength, pattern, patternLength, opened.resumeAt);
}

}  // namespace
}  // namespace compare::vector_filter
