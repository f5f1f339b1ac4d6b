/*
 * Registers each case of the plan as a benchmark twice, once per family, and supplies the code
 * that runs when the library calls it. A run first compares one call's result with the expected
 * offset, then warms the case if its family asks for that, and only then enters the timed loop.
 * Registration and running are separate phases, so what a callback refers to must outlive the
 * registering.
 */
#include "compare/harness/plan_benchmarks.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "compare/harness/benchmarks.hpp"
#include "compare/harness/core_watch.hpp"
#include "driver/corpus.hpp"
#include "driver/plan.hpp"
#include "platform/cpu.hpp"

namespace compare {
namespace {

// Brings both result types of the cases, a pointer or an offset, to one offset that can be
// compared with the expected one; a null pointer becomes -1.
int64_t PlanOffset(const char* found) { return found == nullptr ? -1 : found - corpus::kHaystack; }
int64_t PlanOffset(int32_t offset) { return offset; }

template <typename Case>
void TimePlanCase(benchmark::State& state, const Case& row) {
  const CoreWatch watch;
  for (auto _ : state) {
    auto found = row.call();
    // Keeps the compiler from dropping a call whose result is otherwise unused.
    benchmark::DoNotOptimize(found);
  }
  watch.Record(state);
  SetRates(state, corpus::kHaystackLength);
}

// Runs the call untimed, in batches of 1000, until the last few batches read alike: the state
// that other code leaves fades over 10^3 to 10^4 calls, and a case's figure should not carry it.
template <typename Case>
void WarmUntilSteady(const Case& row) {
  constexpr int kBatchCalls = 1000;
  // Must not be below kSteadyBatches: a slot of recent not yet filled holds 0 and would be taken
  // for the lowest time.
  constexpr int kMinBatches = 10;
  // A case that never settles is timed anyway after 300 batches, or 300,000 calls.
  constexpr int kMaxBatches = 300;
  constexpr int kSteadyBatches = 5;
  constexpr uint64_t kSteadyPercent = 2;  // the last batches within this of their lowest
  uint64_t recent[kSteadyBatches] = {};
  for (int batch = 0; batch < kMaxBatches; ++batch) {
    const uint64_t start = platform::SerializedTimeStamp();
    for (int call = 0; call < kBatchCalls; ++call) {
      auto found = row.call();
      benchmark::DoNotOptimize(found);
    }
    // The array is a ring of the last five batches: batch 7 overwrites slot 2, which held batch 2.
    recent[batch % kSteadyBatches] = platform::SerializedTimeStamp() - start;
    if (batch + 1 < kMinBatches) continue;
    const auto [low, high] = std::minmax_element(recent, recent + kSteadyBatches);
    // Whole-number form of a 2 percent spread: with a low of 50,000 ticks, a high of 51,000 passes
    // (100,000 <= 100,000) and 51,001 does not.
    if ((*high - *low) * 100 <= kSteadyPercent * *low) return;
  }
}

template <typename Case>
void RegisterPlanCase(BenchmarkFamily family, const Case& row) {
  const plan::Sought& sought = row.sought;
  Registration& entry = Registrations().Add({.family = family,
                                   .caseName = row.name,
                                   .mode = Mode::kFirst,
                                   .needleLength = std::string_view(sought.pattern).size(),
                                   .textLength = corpus::kHaystackLength,
                                   .needle = EscapedNeedle(sought.pattern),
                                   .match = sought.occurrence,
                                   .bytesPerCall = corpus::kHaystackLength});
  // The callback runs after this function has returned. It holds entry and row by reference, so
  // both must keep their addresses until the benchmarks are over; sought is copied.
  benchmark::RegisterBenchmark(entry.name.c_str(), [&entry, &row, sought](benchmark::State& state) {
    const bool ready = ReadyToTime(state, entry, [&] {
      const int64_t got = PlanOffset(row.call());
      if (got == sought.occurrence) return FirstCall{Registration::Check::kPassed, ""};
      return FirstCall{Registration::Check::kWrong, "found it at " + std::to_string(got) +
                                                 ", but the pattern is at " +
                                                 std::to_string(sought.occurrence)};
    });
    if (!ready) return;
    // Warming comes after the check and outside the timed loop, so its calls do not count in the
    // figure.
    if (entry.facts.family == BenchmarkFamily::kPlanWarm) WarmUntilSteady(row);
    TimePlanCase(state, row);
    state.SetLabel(Label(entry.facts));
  })->UseRealTime();
}

}  // namespace

void AddPlanBenchmarks() {
  plan::MeasureLengths();
  // The family is the outer loop, so the plain cases are all registered before the first warmed
  // one.
  for (const BenchmarkFamily family : {BenchmarkFamily::kPlan, BenchmarkFamily::kPlanWarm}) {
    plan::ForEachCase([&](auto, const auto& row) { RegisterPlanCase(family, row); });
  }
}

}  // namespace compare
