// searchbench-handover: how much a case of the report costs depending on what ran before it.
// The report measures each case right after another one; this times the two reference cases
// and InStringL, the shortest case, with the report's own harness and loop counts, after each
// other routine of the plan has run for its loop count, and after the whole rest of a pass
// (the other nine cases in the report's order), and the case-insensitive one with more calls
// as well.
// Figures are medians of eight measurements in ticks per call, as in the report; the output
// is a Markdown table.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driver/harness.hpp"
#include "driver/plan.hpp"

namespace {

constexpr int kRounds = 8;
constexpr int32_t kPlanCalls = 10000;
constexpr int32_t kReferenceIgnoringCaseCalls = 100;  // StrStrI's loop count in the report

volatile int32_t gResult;
volatile int32_t gHaystackLength = corpus::kHaystackLength;

template <typename Call>
void RunFor(int32_t calls, Call call) {
  for (int32_t i = 0; i < calls; ++i) gResult = harness::AsResult(call());
}

// The median of kRounds measurements of measured, each right after before has run.
template <typename Before, typename Measured>
int32_t MedianAfter(Before before, Measured measured, int32_t calls) {
  std::array<int32_t, kRounds> figures{};
  for (int32_t& figure : figures) {
    before();
    figure = harness::MeasureCycles(calls, measured, gResult);
  }
  std::nth_element(figures.begin(), figures.begin() + kRounds / 2, figures.end());
  return figures[kRounds / 2];
}

// The routines of the plan, each called as its case calls it.
constexpr auto kStrstr = [] { return strstr(plan::kHaystack, plan::kShortPattern); };
constexpr auto kStrcasestr = [] {
  return platform::ReferenceSearchIgnoringCase(plan::kHaystack, plan::kCapitalShortPattern);
};
constexpr auto kFinstr = [] { return finstr(0, plan::kHaystack, plan::kShortPattern); };
constexpr auto kInStringL = [] { return InStringL(plan::kHaystack, plan::kShortPattern); };
constexpr auto kInstrCi = [] { return InstrCi(1, plan::kHaystack, plan::kCapitalShortPattern, 1); };
constexpr auto kBoyerMooreShort = [] {
  return BoyerMooreSearch(0, plan::kHaystack, gHaystackLength, plan::kShortPattern, 5);
};
constexpr auto kBoyerMooreLong = [] {
  return BoyerMooreSearch(0, plan::kHaystack, gHaystackLength, plan::kLongPattern,
                          SEARCHBENCH_LONG_PATTERN_LENGTH);
};

// What the report runs between two measurements of case skipped: every other case of the
// plan, in order from the one after it round to the one before, each for its loop count.
void RestOfPassBefore(size_t skipped) {
  plan::ForEachCase([skipped](auto index, const auto& row) {
    if (index() > skipped) RunFor(row.loopCount, row.call);
  });
  plan::ForEachCase([skipped](auto index, const auto& row) {
    if (index() < skipped) RunFor(row.loopCount, row.call);
  });
}

template <typename Measured>
void Row(const char* label, Measured measured, int32_t calls, size_t planIndex) {
  std::printf("| %s | %d |", label, calls);
  const auto after = [&](auto routine, int32_t routineCalls) {
    std::printf(" %d |", MedianAfter([&] { RunFor(routineCalls, routine); }, measured, calls));
  };
  std::printf(" %d |", MedianAfter([] {}, measured, calls));
  after(kFinstr, kPlanCalls);
  after(kInStringL, kPlanCalls);
  after(kInstrCi, kPlanCalls);
  after(kStrstr, kPlanCalls);
  after(kStrcasestr, kReferenceIgnoringCaseCalls);
  after(kBoyerMooreShort, kPlanCalls);
  after(kBoyerMooreLong, kPlanCalls);
  std::printf(" %d |", MedianAfter([&] { RestOfPassBefore(planIndex); }, measured, calls));
  std::printf("\n");
}

}  // namespace

int main() {
  plan::gHaystackLength = corpus::kHaystackLength;
  plan::gShortPatternLength = static_cast<int32_t>(std::strlen(plan::kShortPattern));
  plan::gLongPatternLength = static_cast<int32_t>(std::strlen(plan::kLongPattern));
  // The first tens of milliseconds after start run slow (the report's first pass shows it too):
  // a quarter of a second of calls first, so that "nothing" means only that.
  RunFor(300000, kStrstr);
  std::printf(
      "| case measured | calls | after nothing | finstr | InStringL | InstrCi 1s | strstr | "
      "strcasestr | Boyer-Moore short | Boyer-Moore long | rest of the pass |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  // Their places in the plan: what the report runs before each.
  Row("crt_strstr", kStrstr, kPlanCalls, 0);
  Row("InStringL", kInStringL, kPlanCalls, 2);
  for (const int32_t calls : {kReferenceIgnoringCaseCalls, 1000, kPlanCalls}) {
    Row("StrStrI (strcasestr)", kStrcasestr, calls, plan::kCaseCount - 1);
  }
  return 0;
}
