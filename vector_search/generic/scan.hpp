// The planned scan, written once for any register width: the stages a text goes through once
// a plan is made, each taking the rest of the text from where the one before stopped paying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>  // std::index_sequence, which generates the unrolled steps

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/all/plan.hpp"
#include "vector_search/all/step_masks.hpp"
#include "vector_search/generic/vector_ops.hpp"
#include "vector_search/generic/verify.hpp"
#include "vector_search/vector_search.hpp"

namespace vector_search {
namespace {

// Register steps per round of the scan. One round tests the OR of its steps' candidates with
// one branch: 4 steps take 8 loads, 8 compares and 4 ANDs between branches, which keeps the
// loop at the load ports' rate rather than one taken branch per step.
constexpr size_t kUnroll = 4;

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

// Where a scan stands after a register's candidates: an occurrence; handing over the text
// from position handOverAt, where the verification stopped paying; or neither, which after
// a register means searching on and at the end of a scan means none. Two words, so that it
// comes back in two registers: with a third, GCC returns it through the stack, storing its
// fields one by one and loading them as one vector, and each such load waits some 20
// cycles for the stores it cannot forward from.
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
template <typename Ops, bool kExact, size_t kScanPerCompare, size_t kSlack>
SEARCHBENCH_FORCE_INLINE inline Outcome Resolve(const char* text, const Plan& plan, size_t block,
                                                uint32_t mask, size_t& spent) {
  if constexpr (kExact) {
    return {text + block + LowestBit(mask), Outcome::kNoHandOver};
  } else {
    for (; mask != 0; mask &= mask - 1) {
      const size_t at = block + LowestBit(mask);
      if (spent > at / kScanPerCompare + kSlack) return {nullptr, at};
      spent += kCandidateCost;
      if (Verify<typename Ops::Block>(text + at, plan.pattern, plan.patternLength, spent)) {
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
template <VectorOps Ops, size_t kCount, bool kExact,
          size_t kScanPerCompare = kBudget.scanPerCompare, size_t kSlack = kBudget.slack>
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

    // Fewer than a register's positions are left.
    const LastStep tail = MovedBack(at, positions, kWidth);
    return ResolveStep(tail.at, Candidates(tail.at), tail.unseen);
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
    return Resolve<Ops, kExact, kScanPerCompare, kSlack>(text_, plan_, at, mask, spent_);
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

// The plan's rarest byte alone.
inline Plan OneBytePlan(const Plan& plan) {
  return {.pattern = plan.pattern,
          .patternLength = plan.patternLength,
          .offsets = {plan.offsets[plan.rarest], 0, 0, 0},
          .count = 1,
          .exact = false,
          .rarest = 0,
          .rareByte = true};
}

// The scan for a plan, its compare count and exactness fixed at compile time. The text is
// scanned in stages, each taking the rest of it from where the one before stopped paying:
// the pattern's rarest byte alone, when that is rare in text; then the whole of a short
// pattern, which ends the search, or the two rarest bytes of a longer one, four of its bytes,
// and last the linear-time search. textLength - plan.patternLength + 1 >= Ops::kWidth.
template <VectorOps Ops>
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

}  // namespace
}  // namespace vector_search
