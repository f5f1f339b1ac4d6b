// searchbench-plain-compile: the project's routines on the report's calls beside a plain -O2
// compile of the same algorithms (the search sources without the alignment or any other option
// of the search library), and, in a build given SEARCHBENCH_BASELINE_SOURCE, beside that tree's
// routines built and placed as this tree's are; the plain compile is then of the baseline's
// sources, so that it stays put while a routine changes. Every figure is the report's own: a
// pass is MeasureCycles over the case's loop count, and a round 8 passes. The builds take turns
// pass by pass, in one process, so that a slow stretch of the machine falls on all of them alike.
// It prints, per case, the mean ticks per call of each build over the rounds and each build's
// figure over the plain compile's. It reports, asserting nothing; pin it to one processor.
//
//   searchbench-plain-compile [ROUNDS]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "driver/harness.hpp"
#include "driver/plan.hpp"

// The other compiles of the search sources, renamed when they were compiled.
int32_t Plainfinstr(int32_t start, const char* text, const char* pattern);
const char* PlainInStringL(const char* text, const char* pattern);
const char* PlainInstrCi(int32_t start, const char* text, const char* pattern, int32_t mode);
int32_t PlainBoyerMooreSearch(int32_t start, const char* text, int32_t textLength,
                              const char* pattern, int32_t patternLength);
#ifdef SEARCHBENCH_BASELINE
int32_t Baselinefinstr(int32_t start, const char* text, const char* pattern);
const char* BaselineInStringL(const char* text, const char* pattern);
const char* BaselineInstrCi(int32_t start, const char* text, const char* pattern, int32_t mode);
int32_t BaselineBoyerMooreSearch(int32_t start, const char* text, int32_t textLength,
                                 const char* pattern, int32_t patternLength);
#endif

namespace {

constexpr int kPasses = 8;
#ifdef SEARCHBENCH_BASELINE
constexpr int kBuilds = 3;
const char* const kBuildNames[kBuilds] = {"this", "plain", "baseline"};
#else
constexpr int kBuilds = 2;
const char* const kBuildNames[kBuilds] = {"this", "plain"};
#endif

volatile int32_t gResult;

// A compile of the four routines, to call as the plan calls this tree's: each a direct call.
template <auto Finstr, auto InStringL, auto InstrCi, auto BoyerMooreSearch>
struct Compile {
  static constexpr auto finstr = Finstr;
  static constexpr auto inStringL = InStringL;
  static constexpr auto instrCi = InstrCi;
  static constexpr auto boyerMooreSearch = BoyerMooreSearch;
};
using PlainCompile = Compile<Plainfinstr, PlainInStringL, PlainInstrCi, PlainBoyerMooreSearch>;
#ifdef SEARCHBENCH_BASELINE
using BaselineCompile =
    Compile<Baselinefinstr, BaselineInStringL, BaselineInstrCi, BaselineBoyerMooreSearch>;
#endif

// The case's call made with another compile's routine: the same arguments as the plan's call,
// which the plan states (the start of InstrCi's calls is 1, of the others' 0), the lengths read
// from the plan's variables as its own calls read them.
template <typename Compile, size_t Index>
int32_t CallOf() {
  constexpr plan::Sought kSought = std::get<Index>(plan::kCases).sought;
  using plan::Routine;
  if constexpr (kSought.routine == Routine::kFinstr) {
    return harness::AsResult(Compile::finstr(0, corpus::kHaystack, kSought.pattern));
  } else if constexpr (kSought.routine == Routine::kInStringL) {
    return harness::AsResult(Compile::inStringL(corpus::kHaystack, kSought.pattern));
  } else if constexpr (kSought.routine == Routine::kInstrCi) {
    return harness::AsResult(Compile::instrCi(1, corpus::kHaystack, kSought.pattern, kSought.mode));
  } else {
    static_assert(kSought.routine == Routine::kBoyerMooreSearch);
    if (kSought.pattern == corpus::kShortPattern) {
      return Compile::boyerMooreSearch(0, corpus::kHaystack, plan::gHaystackLength, kSought.pattern,
                                       plan::gShortPatternLength);
    } else {
      return Compile::boyerMooreSearch(0, corpus::kHaystack, plan::gHaystackLength, kSought.pattern,
                                       plan::gLongPatternLength);
    }
  }
}

// A case's figure in each build, in ticks per call, summed over the passes of every round.
struct Sums {
  std::string name;
  int64_t ticks[kBuilds] = {};
};

template <size_t Index>
bool MeasureCase(Sums& sums, int rounds) {
  const auto& row = std::get<Index>(plan::kCases);
  const auto plain = [] { return CallOf<PlainCompile, Index>(); };
#ifdef SEARCHBENCH_BASELINE
  const auto baseline = [] { return CallOf<BaselineCompile, Index>(); };
#endif
  sums.name = row.name;
  // Every build must give the plan's answer before any is timed.
  const int32_t expected = harness::AsResult(row.call());
  if (plain() != expected) return false;
#ifdef SEARCHBENCH_BASELINE
  if (baseline() != expected) return false;
#endif
  for (int round = 0; round < rounds; ++round) {
    for (int pass = 0; pass < kPasses; ++pass) {
      sums.ticks[0] += harness::MeasureCycles(row.loopCount, row.call, gResult);
      sums.ticks[1] += harness::MeasureCycles(row.loopCount, plain, gResult);
#ifdef SEARCHBENCH_BASELINE
      sums.ticks[2] += harness::MeasureCycles(row.loopCount, baseline, gResult);
#endif
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: %s [ROUNDS]\n", argv[0]);
    return 2;
  }
  plan::MeasureLengths();
  std::printf("%-18s", "case");
  for (const char* build : kBuildNames) std::printf(" %9s", build);
  for (int b = 0; b < kBuilds; ++b) {
    if (b != 1) std::printf(" %9s", (std::string(kBuildNames[b]) + "/plain").c_str());
  }
  std::printf("\n");
  int status = EXIT_SUCCESS;
  plan::ForEachCase([&](auto index, const auto& row) {
    // The platform's two are not compiled here.
    constexpr plan::Routine kRoutine =
        std::get<decltype(index)::value>(plan::kCases).sought.routine;
    if constexpr (kRoutine == plan::Routine::kReferenceSearch ||
                  kRoutine == plan::Routine::kReferenceSearchIgnoringCase) {
      return;
    } else {
      Sums sums;
      if (!MeasureCase<decltype(index)::value>(sums, rounds)) {
        std::fprintf(stderr, "%s: a compile does not find what the plan's call finds\n", row.name);
        status = EXIT_FAILURE;
        return;
      }
      const double count = static_cast<double>(rounds) * kPasses;
      std::printf("%-18s", sums.name.c_str());
      for (const int64_t ticks : sums.ticks)
        std::printf(" %9.0f", static_cast<double>(ticks) / count);
      for (int b = 0; b < kBuilds; ++b) {
        if (b != 1) std::printf(" %9.3f", static_cast<double>(sums.ticks[b]) / sums.ticks[1]);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  });
  return status;
}
