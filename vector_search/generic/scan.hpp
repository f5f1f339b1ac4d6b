// The planned stages, written once for any register width: the stages a text goes through once
// a plan is made, each taking the rest of the text from where the one before stopped paying
// and handing it back once a stretch of text has passed, and the plan taken again from a
// sample of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>  // std::index_sequence, which generates the unrolled steps

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/all/masks.hpp"
#include "vector_search/all/plan.hpp"
#include "vector_search/all/two_way.hpp"
#include "vector_search/generic/candidates.hpp"
#include "vector_search/generic/vector_ops.hpp"

namespace vector_search {
namespace {

// A scan that has gone this far without an occurrence, with at least as far again to go, takes
// its plan again from a sample of the rest: the sample (the pattern's first places, four bytes
// counted in 4 KiB) cost some 2% of scanning 128 KiB on AMD EPYC family 26 model 2 with GCC 12,
// and a search that ends earlier never pays for it. The scan then filters on the two bytes rarest
// in this text, and a byte the table calls rare but the text holds often (English's 'O', Russian
// text's Latin capitals in its markup) no longer takes the one-byte scan.
constexpr size_t kSampledFrom = 128 << 10;
// The sample: pieces spread over the text, each a whole number of every set's registers.
constexpr size_t kSamplePieces = 16;
constexpr size_t kPieceLength = 256;

// The plan again from its rarest bytes' occurrences in a sample of text; textLength >=
// kPieceLength.
// Out of line, taken once a search at most: inlined, its unrolled counts took registers from
// the scan's rounds, which GCC then bounded from the stack.
template <VectorOps Ops>
[[gnu::noinline]] Plan PlanFromSample(const Plan& plan, const char* text, size_t textLength) {
  static_assert(kPieceLength % Ops::kWidth == 0);
  const RarestBytes rarest = RarestBytesOf(plan.pattern, plan.patternLength);
  typename Ops::Vector wanted[kSampledBytes];
  for (size_t k = 0; k < kSampledBytes; ++k) {
    wanted[k] = Ops::Splat(static_cast<char>(rarest.values[k < rarest.count ? k : 0]));
  }
  uint32_t occurrences[kSampledBytes] = {};
  const size_t spacing = (textLength - kPieceLength) / (kSamplePieces - 1);
  for (size_t piece = 0; piece < kSamplePieces; ++piece) {
    const char* bytes = text + piece * spacing;
    for (size_t at = 0; at < kPieceLength; at += Ops::kWidth) {
      const typename Ops::Vector v = Ops::Load(bytes + at);
      for (size_t k = 0; k < kSampledBytes; ++k) {
        occurrences[k] +=
            static_cast<uint32_t>(__builtin_popcountll(Ops::Mask(Ops::Equal(v, wanted[k]))));
      }
    }
  }
  return SampledPlan(plan, rarest, occurrences, kSamplePieces * kPieceLength);
}

// Register steps per round of the scan. One round tests the OR of its steps' candidates with
// one branch: 4 steps take 8 loads, 8 compares and 4 ANDs between branches, which keeps the
// loop at the load ports' rate rather than one taken branch per step.
constexpr size_t kUnroll = 4;

// How much verification a stage may spend before the rest of the text goes to the next: one byte
// compare per kScanPerCompare bytes scanned, plus kSlack at the start, so that a few early
// candidates never switch. On two or four bytes, one compare per byte: past that the filter costs
// about what a linear-time search does. On one byte, whose scan runs at memchr's rate (one load a
// register, against two), one per 64 bytes and a slack of two candidates, since a byte the plan
// calls rare may be common in this text: a candidate costs about 32 in this count, so the stage
// hands over past one in 2048 positions, where the two-byte scan, which meets almost none, is the
// faster. At one per 16 (one candidate in 512) the English text grown to 16 MiB kept a byte at
// about one in 2000 and ran at 0.5 of memchr, against 0.85-1.07 so, on AMD EPYC family 26 model
// 2 with GCC 12.
template <size_t kScanPerCompare, size_t kSlack>
struct StageBudget {
  bool Exceeded(size_t spent, size_t at) const { return spent > at / kScanPerCompare + kSlack; }
};
using OneByteBudget = StageBudget<64, 64>;
using BytesBudget = StageBudget<1, 1024>;

// The scan of one stage over all positions of its text. A step at position at loads
// text[at + offset, at + offset + width) for each offset, which ends inside the text while at
// + width <= positions, since offset <= patternLength - 1; a set with masked loads takes the
// last positions, or a text with fewer than a register's, in one step that reads no further,
// and another moves its last step back. The rounds are written out from an index sequence, not
// a loop over an array, so that their registers stay registers.
template <VectorOps Ops, size_t kCount, bool kWhole, typename Budget = BytesBudget>
class StageScan {
 public:
  using Lanes = typename Ops::Lanes;
  using Bits = typename Ops::Bits;
  static constexpr size_t kWidth = Ops::kWidth;
  using Round = std::make_index_sequence<kUnroll>;

  StageScan(const char* text, size_t textLength, const Plan& plan)
      : text_(text),
        textLength_(textLength),
        plan_(plan),
        filter_(FilterOn<Ops, kCount>(text, plan.pattern, plan.offsets)) {}

  // An occurrence, a hand-over, or neither for none.
  Outcome Run() {
    const size_t positions = textLength_ - plan_.patternLength + 1;
    if constexpr (Ops::kMasked) {
      if (positions < kWidth) return VerifyStep(0, FirstCandidates(filter_, 0, positions));
    }
    // One step before the rounds: a search that ends early, as most do when every match is
    // counted, then pays for one register of loads, not a round's. A set with masked loads
    // ends it where the first lane's loads become aligned: an unaligned 64-byte load spans
    // two cache lines, and from memory those ran at 0.7 of memchr where aligned ones keep up
    // (AMD EPYC family 26 model 2, GCC 12).
    size_t at = kWidth;
    if constexpr (Ops::kMasked) {
      at = kWidth - (reinterpret_cast<uintptr_t>(filter_.lanes[0]) & (kWidth - 1));
      if (const Outcome outcome = VerifyStep(0, FirstCandidates(filter_, 0, at)); Ends(outcome)) {
        return outcome;
      }
    } else if (const Outcome outcome = VerifyStep(0, Candidates(filter_, 0)); Ends(outcome)) {
      return outcome;
    }
    if constexpr (kAhead > 0) {
      // The prefetches stay inside the text: the last kAhead positions go without.
      if (const Outcome outcome = Rounds<kAhead>(at, positions > kAhead ? positions - kAhead : 0);
          Ends(outcome)) {
        return outcome;
      }
    }
    if (const Outcome outcome = Rounds<0>(at, positions); Ends(outcome)) return outcome;
    for (; at + kWidth <= positions; at += kWidth) {
      if (const Outcome outcome = VerifyStep(at, Candidates(filter_, at)); Ends(outcome)) {
        return outcome;
      }
    }
    if (at == positions) return kSearchOn;
    // Fewer than a register's positions are left: one more step moved back, with every set,
    // since a masked one would read on past the text.
    const LastStep tail = MovedBack<Bits>(at, positions, kWidth);
    return VerifyStep(tail.at, Candidates(filter_, tail.at), tail.unseen);
  }

 private:
  // How far ahead of its loads the set prefetches, in bytes, or 0.
  static constexpr size_t kAhead = [] {
    if constexpr (requires { Ops::kPrefetchAhead; }) {
      return size_t{Ops::kPrefetchAhead};
    } else {
      return size_t{0};
    }
  }();

  // The rounds from at while a whole one ends by end; at is left after the last. Each round
  // prefetches the last lane, the one furthest on, kAhead bytes ahead, a line a step, when
  // kAhead is not 0: the other lanes read lines the last has read before them.
  template <size_t kPrefetch>
  SEARCHBENCH_FORCE_INLINE Outcome Rounds(size_t& at, size_t end) {
    for (; at + kUnroll * kWidth + kRoundRoom <= end; at += kUnroll * kWidth) {
      if constexpr (kPrefetch > 0) Prefetch(at + kPrefetch, Round{});
      Lanes steps[kUnroll];
      if (!RoundHasCandidates(at, steps, Round{})) [[likely]] {
        continue;
      }
      if (const Outcome outcome = VerifyRound(at, steps, Round{}); Ends(outcome)) {
        return outcome;
      }
    }
    return kSearchOn;
  }

  template <size_t... u>
  SEARCHBENCH_FORCE_INLINE void Prefetch(size_t at, std::index_sequence<u...>) const {
    (__builtin_prefetch(filter_.lanes[kCount - 1] + at + u * kWidth), ...);
  }

  // A whole pattern's lanes are its first at offsets 0 to kCount - 1: a set that can shift a
  // register along the next takes them from two aligned loads a step. From memory, AVX-512's
  // unaligned loads, each across two cache lines, scanned for 4 bytes at half memchr's rate and
  // for 3 at 0.7 of it, and so shifted at 0.9 to 1.0; in the caches no slower (AMD EPYC family
  // 26 model 2, GCC 12).
  static constexpr bool kShifted = kWhole && kCount >= 3 && requires { Ops::kShifts; };
  // The room past a round's last step that its loads need.
  static constexpr size_t kRoundRoom = kShifted ? kWidth : 0;

  SEARCHBENCH_FORCE_INLINE Lanes RoundStep(size_t at) const {
    if constexpr (kShifted) {
      const typename Ops::Vector here = Ops::Load(filter_.lanes[0] + at);
      const typename Ops::Vector next = Ops::Load(filter_.lanes[0] + at + kWidth);
      Lanes all = Ops::Equal(here, filter_.wanted[0]);
      all = Ops::And(all, Ops::Equal(Ops::template Shifted<1>(here, next), filter_.wanted[1]));
      all = Ops::And(all, Ops::Equal(Ops::template Shifted<2>(here, next), filter_.wanted[2]));
      if constexpr (kCount == 4) {
        all = Ops::And(all, Ops::Equal(Ops::template Shifted<3>(here, next), filter_.wanted[3]));
      }
      return all;
    } else {
      return Candidates(filter_, at);
    }
  }

  template <size_t... u>
  SEARCHBENCH_FORCE_INLINE bool RoundHasCandidates(size_t at, Lanes (&steps)[kUnroll],
                                                   std::index_sequence<u...>) const {
    ((steps[u] = RoundStep(at + u * kWidth)), ...);
    Lanes any = steps[0];
    ((any = Ops::Or(any, steps[u])), ...);
    return Ops::Mask(any) != 0;
  }

  SEARCHBENCH_FORCE_INLINE Outcome VerifyStep(size_t at, Lanes candidates, Bits unseen = ~Bits{0}) {
    const Bits mask = Ops::Mask(candidates) & unseen;
    if (mask == 0) return kSearchOn;
    return VerifyCandidates<Ops, kWhole>(text_, plan_.pattern, plan_.patternLength, at, mask,
                                         spent_, Budget{});
  }

  template <size_t... u>
  SEARCHBENCH_FORCE_INLINE Outcome VerifyRound(size_t at, const Lanes (&steps)[kUnroll],
                                               std::index_sequence<u...>) {
    Outcome outcome = kSearchOn;
    static_cast<void>((Ends(outcome = VerifyStep(at + u * kWidth, steps[u])) || ...));
    return outcome;
  }

  const char* text_;
  size_t textLength_;
  const Plan& plan_;
  Filter<Ops, kCount> filter_;
  size_t spent_ = 0;  // the verification's cost so far, in byte compares
};

// The stages of a plan, in the order the text goes through them.
enum class Stage { kRarestByte, kPlannedBytes, kFourBytes, kTwoWay };

// After a hand-over, the later stages keep the text for a stretch, then give it back to the
// first: a burst of candidates (a table of symbols in a document, a run of one letter) then
// costs a stretch of slower scan, not the rest of the text. The stretch doubles with each
// hand-over, so that a text that defeats the first stage throughout pays its slack a few
// times only, and is at least four patterns long, so that the linear-time search's set-up,
// linear in the pattern, is paid for by the positions it searches.
constexpr size_t kFirstStretch = 16 << 10;
constexpr size_t kStretchDoublings = 16;

SEARCHBENCH_FORCE_INLINE inline size_t Stretch(size_t handOvers, size_t patternLength) {
  const size_t doubled = kFirstStretch
                         << (handOvers < kStretchDoublings ? handOvers : kStretchDoublings);
  return doubled > 4 * patternLength ? doubled : 4 * patternLength;
}

// One stage over the positions of window, all of them its own.
template <VectorOps Ops>
SEARCHBENCH_FORCE_INLINE inline Outcome RunStage(Stage stage, const char* window,
                                                 size_t windowLength, const Plan& plan,
                                                 const Plan& fourBytes) {
  switch (stage) {
    case Stage::kRarestByte:
      return StageScan<Ops, 1, false, OneByteBudget>(window, windowLength, RarestBytePlan(plan))
          .Run();
    case Stage::kPlannedBytes:
      if (plan.whole) return StageScan<Ops, 2, true>(window, windowLength, plan).Run();
      return StageScan<Ops, 2, false>(window, windowLength, plan).Run();
    case Stage::kFourBytes:
      if (!fourBytes.whole) return StageScan<Ops, 4, false>(window, windowLength, fourBytes).Run();
      if (fourBytes.count == 3)
        return StageScan<Ops, 3, true>(window, windowLength, fourBytes).Run();
      return StageScan<Ops, 4, true>(window, windowLength, fourBytes).Run();
    case Stage::kTwoWay:
      break;
  }
  return {TwoWaySearch(window, windowLength, plan.pattern, plan.patternLength),
          Outcome::kNoHandOver};
}

// The planned stages: the text is scanned in stages, each taking the rest of it from where the
// one before stopped paying: the pattern's rarest byte alone, when that is rare in text;
// then the whole of a 2-byte pattern, which ends the search, or the two rarest bytes of a
// longer one, then the whole of a pattern of 3 or 4 bytes, which ends it, or four bytes of a
// longer one, and last the linear-time search; a stretch after the first
// stage handed over, the text goes back to it. Each stage's verification is linear in what it
// scans, a stretch is at least four patterns long, and the stretches double, so the whole is
// linear in textLength. A long scan takes its plan again from a sample of the text once it has
// gone kSampledFrom without an occurrence. textLength - plan.patternLength + 1 >= Ops::kWidth
// unless the set has masked loads. Out of line, and so not inlined where the plan is made:
// there the rounds lose registers to the plan's values and read their bound from the stack.
template <VectorOps Ops>
[[gnu::noinline]] const char* PlannedStages(const char* text, size_t textLength,
                                            const Plan& given) {
  const size_t patternLength = given.patternLength;
  const size_t positions = textLength - patternLength + 1;
  Plan plan = given;
  Stage first = plan.rareByte ? Stage::kRarestByte : Stage::kPlannedBytes;
  Plan fourBytes = plan;
  bool widened = false;
  size_t handOvers = 0;
  Stage stage = first;
  size_t at = 0;  // where the current stage starts
  // Where the text goes back to the first stage; where the plan is taken from a sample.
  bool sampled = positions < 2 * kSampledFrom;
  size_t until = sampled ? positions : kSampledFrom;
  for (;;) {
    // A set without masked loads needs a register's positions; fewer are left to Two-Way.
    if (!Ops::kMasked && until - at < Ops::kWidth) {
      if (positions - at < Ops::kWidth) {
        stage = Stage::kTwoWay;
        until = positions;
      } else {
        until = at + Ops::kWidth;
      }
    }
    if (stage == Stage::kFourBytes && !widened) {
      fourBytes = FourBytePlan(plan);
      widened = true;
    }
    const Outcome outcome =
        RunStage<Ops>(stage, text + at, until - at + patternLength - 1, plan, fourBytes);
    if (outcome.found != nullptr) return outcome.found;
    if (outcome.handOverAt == Outcome::kNoHandOver) {
      if (until == positions) return nullptr;
      at = until;
      until = positions;
      if (!sampled) {
        sampled = true;
        plan = PlanFromSample<Ops>(plan, text + at, textLength - at);
        first = plan.rareByte ? Stage::kRarestByte : Stage::kPlannedBytes;
        widened = false;
      }
      stage = first;
      continue;
    }
    at += outcome.handOverAt;
    if (stage == first) {
      const size_t stretch = Stretch(handOvers++, patternLength);
      until = positions - at > stretch ? at + stretch : positions;
    }
    stage = stage == Stage::kRarestByte                    ? Stage::kPlannedBytes
            : stage == Stage::kPlannedBytes && !plan.whole ? Stage::kFourBytes
                                                           : Stage::kTwoWay;
  }
}

}  // namespace
}  // namespace vector_search
