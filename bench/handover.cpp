// searchbench-handover: how much a case of the report costs depending on what ran before it.
// The report measures each case right after another one; this times the two reference cases
// and InStringL, whose report figures differ most from a steady loop of the same call, with
// the report's own harness, calls and loop counts: after nothing, after each case of the plan
// has run for its loop count, and after the whole rest of a pass (the other nine cases in the
// report's order). A case with fewer calls than the others is timed with ten and a hundred
// times as many as well, to show how long the state it starts from lasts.
// Figures are medians of eight measurements in ticks per call, as in the report; the output
// is a Markdown table.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <tuple>

#include "driver/harness.hpp"
#include "driver/plan.hpp"

namespace {

constexpr int kRounds = 8;
constexpr std::string_view kMeasured[] = {"crt_strstr", "InStringL", "StrStrI"};

volatile int32_t gResult;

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

int32_t MostCalls() {
  int32_t most = 0;
  plan::ForEachCase([&](auto, const auto& row) { most = std::max(most, row.loopCount); });
  return most;
}

template <typename Measured>
void Row(const char* name, Measured measured, int32_t calls, size_t planIndex) {
  std::printf("| %s | %d |", name, calls);
  std::printf(" %d |", MedianAfter([] {}, measured, calls));
  plan::ForEachCase([&](auto, const auto& before) {
    std::printf(" %d |",
                MedianAfter([&] { RunFor(before.loopCount, before.call); }, measured, calls));
  });
  std::printf(" %d |", MedianAfter([&] { RestOfPassBefore(planIndex); }, measured, calls));
  std::printf("\n");
}

}  // namespace

int main() {
  plan::MeasureLengths();
  // The first tens of milliseconds after start run slow (the report's first pass shows it too):
  // a quarter of a second of calls first, so that "nothing" means only that.
  RunFor(300000, std::get<0>(plan::kCases).call);
  std::printf("| case measured | calls | after nothing |");
  plan::ForEachCase([](auto, const auto& row) { std::printf(" %s |", row.name); });
  std::printf(" rest of the pass |\n|---|---|---|");
  plan::ForEachCase([](auto, const auto&) { std::printf("---|"); });
  std::printf("---|\n");
  const int32_t mostCalls = MostCalls();
  plan::ForEachCase([&](auto index, const auto& row) {
    if (std::find(std::begin(kMeasured), std::end(kMeasured), row.name) == std::end(kMeasured)) {
      return;
    }
    for (int32_t calls = row.loopCount; calls <= mostCalls; calls *= 10) {
      Row(row.name, row.call, calls, index());
    }
  });
  return 0;
}
