// A set's searches, one for each class of pattern lengths, written once for any register width:
// the opening inline, and behind it, out of line, the planned stages; and the table of them that
// each set's source compiles for itself, for the dispatch and the tests.
//
// This is the one place that sorts patterns by length: a pattern of 1 to 4 bytes is compared
// whole, which leaves nothing to verify, and a longer one is filtered on two of its bytes and
// each candidate verified. Each class has a search of its own in every set, its filter's bytes
// template arguments, so that nothing below the choice of one asks the length again.
#pragma once

#include <cstddef>
#include <cstring>  // memcpy of a given plan
#include <utility>  // index_sequence, which generates the classes

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/all/plan.hpp"
#include "vector_search/generic/candidates.hpp"
#include "vector_search/generic/opening.hpp"
#include "vector_search/generic/scan.hpp"

namespace vector_search {

inline constexpr size_t kLengthClasses = 5;

// What a class's opening filters on: the pattern's first bytes, all of it when whole, or its
// first and last.
struct FilterShape {
  size_t bytes;
  bool whole;
};
// By class: one byte, two, three, four, and five or more.
inline constexpr FilterShape kFilterOf[kLengthClasses] = {
    {1, true}, {2, true}, {3, true}, {4, true}, {2, false}};

// The whole search of a pattern of one length class, for 1 <= patternLength <= textLength:
// plan is the pattern's (PlanFor), or null for one made when the search needs it.
using ClassSearch = const char* (*)(const char* text, size_t textLength, const char* pattern,
                                    size_t patternLength, const Plan* plan);

// No member functions, as for every type the sets' sources share.
struct SetSearches {
  ClassSearch byClass[kLengthClasses];  // by LengthClass
  // The planned stages over a whole text of at least plannedPositions positions.
  const char* (*planned)(const char* text, size_t textLength, const Plan& plan);
  size_t plannedPositions;
  // The opening alone of each class but one byte's, for patterns of at least
  // plannedPositions positions.
  Outcome (*opening[kLengthClasses])(const char* text, size_t textLength, const char* pattern,
                                     size_t patternLength);
};

namespace {

// The class of a pattern of patternLength >= 1 bytes. Internal, as every function the sets'
// sources share: a copy compiled for one set could otherwise stand in for another's.
constexpr size_t LengthClass(size_t patternLength) {
  return patternLength < kLengthClasses ? patternLength - 1 : kLengthClasses - 1;
}

// A given plan, copied out by its bytes: a searcher holds a plan's bytes, not a plan.
SEARCHBENCH_FORCE_INLINE inline Plan CopyOf(const Plan* given) {
  Plan plan;
  std::memcpy(&plan, given, sizeof plan);
  return plan;
}

// The text from position from on, where the opening handed over: the given plan, or one made
// here, and the planned stages. Out of line: a search that ends in the opening then saves no
// register for them.
template <VectorOps Ops, size_t kCount, bool kWhole>
[[gnu::noinline]] const char* AfterOpening(const char* text, size_t textLength, const char* pattern,
                                           size_t patternLength, size_t from, const Plan* given) {
  if constexpr (!kWhole && Ops::kMasked) {
    if ((from & kByMiddleByte) != 0) {
      // The middle byte told the opening's candidates apart: the rest is scanned on it alone,
      // with no plan, until its own candidates cost too much.
      from &= ~kByMiddleByte;
      const Outcome middle =
          StageScan<Ops, 1, false, OneByteBudget>(
              text + from, textLength - from, BytePlan(pattern, patternLength, patternLength / 2))
              .Run();
      if (middle.handOverAt == Outcome::kNoHandOver) return middle.found;
      from += middle.handOverAt;
    }
  }
  const Plan plan = given != nullptr ? CopyOf(given) : PlanFor(pattern, patternLength);
  if constexpr (kWhole && Ops::kMasked) {
    // A whole pattern with no byte the table calls rare: its planned scan, on the same bytes or
    // on two of a 3- or 4-byte pattern, gains too little for the plan's cost and the
    // candidates of its two bytes (German's "so" of "son", met once in 3.6 KB: 0.76-0.85 of the
    // opening's rate), so its opening goes on, to kWholeOpeningPositions. Here, past the hand-over,
    // rather than in the opening: the ranks asked for there make Clang splat the pattern's bytes
    // from general registers and GCC move the lanes' pointers out to vector ones, which slows every
    // early match.
    if (!plan.rareByte && from < kWholeOpeningPositions) {
      const size_t positions = kWholeOpeningPositions - from;
      if (const Outcome more = Opening<Ops, kCount, true>(
              text + from, positions, pattern, patternLength, [positions] { return positions; });
          more.found != nullptr) {
        return more.found;
      }
      from = kWholeOpeningPositions;
    }
  }
  if constexpr (!Ops::kMasked) {
    // The stages need a register's positions: a shorter rest starts earlier, among positions
    // the opening has ruled out.
    const size_t positions = textLength - patternLength + 1;
    if (positions - from < Ops::kWidth) from = positions - Ops::kWidth;
  }
  return PlannedStages<Ops>(text + from, textLength - from, plan);
}

// The search of a pattern whose class filters on kCount bytes, all of it when kWhole. A text
// with too few positions for a register goes to the set's FewerPositions.
template <VectorOps Ops, size_t kCount, bool kWhole>
const char* FilteredSearch(const char* text, size_t textLength, const char* pattern,
                           size_t patternLength, const Plan* plan) {
  const size_t positions = textLength - patternLength + 1;
  if constexpr (!Ops::kMasked) {
    if (positions < Ops::kWidth) {
      return Ops::FewerPositions(text, textLength, pattern, patternLength, plan);
    }
  }
  size_t seen = 0;
  if constexpr (kWhole && requires { typename Ops::Narrow; }) {
    // A searcher's calls, made behind each match when every match is counted, each wait on the
    // last: they take a whole pattern's first positions in the narrower registers, since a
    // wide register's compare into a mask and the move of the mask out take longer (a chain of
    // such steps, each taking its address from the last's answer: 20.5 cycles a step with
    // AVX-512, 12.7 with SSE2, on AMD EPYC family 26 model 2). A one-call search saves the
    // narrower step's instructions.
    using Narrow = typename Ops::Narrow;
    if (plan != nullptr && positions >= Narrow::kWidth) {
      const size_t offsets[4] = {0, 1, 2, 3};
      const typename Narrow::Bits first =
          Narrow::Mask(Candidates(FilterOn<Narrow, kCount>(text, pattern, offsets), 0));
      if (first != 0) return text + LowestBit(first);
      seen = Narrow::kWidth;
    }
  }
  const Outcome opened = Opening<Ops, kCount, kWhole>(
      text, positions, pattern, patternLength,
      [&] { return OpeningLimit<Ops, kWhole>(patternLength, positions); }, seen);
  if (opened.handOverAt == Outcome::kNoHandOver) return opened.found;
  return AfterOpening<Ops, kCount, kWhole>(text, textLength, pattern, patternLength,
                                           opened.handOverAt, plan);
}

// The opening alone, out of line, for the tests of where it hands over.
template <VectorOps Ops, size_t kCount, bool kWhole>
Outcome OpeningAlone(const char* text, size_t textLength, const char* pattern,
                     size_t patternLength) {
  const size_t positions = textLength - patternLength + 1;
  return Opening<Ops, kCount, kWhole>(text, positions, pattern, patternLength, [&] {
    return OpeningLimit<Ops, kWhole>(patternLength, positions);
  });
}

template <VectorOps Ops, size_t... kClass>
constexpr SetSearches SearchesOfClasses(ClassSearch oneByte, std::index_sequence<kClass...>) {
  return {
      .byClass = {oneByte,
                  FilteredSearch<Ops, kFilterOf[kClass + 1].bytes, kFilterOf[kClass + 1].whole>...},
      .planned = PlannedStages<Ops>,
      .plannedPositions = Ops::kMasked ? 1 : Ops::kWidth,
      .opening = {nullptr,
                  OpeningAlone<Ops, kFilterOf[kClass + 1].bytes, kFilterOf[kClass + 1].whole>...}};
}

// A set's searches: oneByte for the one-byte class, the filtered search for every other.
template <VectorOps Ops>
constexpr SetSearches SearchesOf(ClassSearch oneByte) {
  return SearchesOfClasses<Ops>(oneByte, std::make_index_sequence<kLengthClasses - 1>{});
}

}  // namespace
}  // namespace vector_search
