// searchbench-compare: the project's searches beside the C and C++ libraries' and a vectorised
// one, on the report's plan, on texts of growing length and on worst cases, timed by Google
// Benchmark. Every engine's answer is checked against the planted pattern before any timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "compare/engines.hpp"
#include "compare/workloads.hpp"
#include "driver/corpus.hpp"
#include "driver/plan.hpp"
#include "platform/cpu.hpp"

namespace {

using compare::Search;
using compare::Workload;

#if defined(__clang__)
constexpr char kCompiler[] = "Clang " __clang_version__;
#elif defined(__GNUC__)
constexpr char kCompiler[] = "GCC " __VERSION__;
#else
constexpr char kCompiler[] = "unknown compiler";
#endif

// Time-stamp ticks per second of the monotonic clock, measured at start.
double gTicksPerSecond = 0;

// The ticks of 200 ms of the monotonic clock. Each end reads the clock and then the counter
// back to back; their distance, well under a microsecond, is a few parts per million of the span.
double MeasureTicksPerSecond() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point startTime = Clock::now();
  const uint64_t startTicks = platform::SerializedTimeStamp();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Clock::time_point endTime = Clock::now();
  const uint64_t endTicks = platform::SerializedTimeStamp();
  return static_cast<double>(endTicks - startTicks) /
         std::chrono::duration<double>(endTime - startTime).count();
}

template <typename Call>
void TimeSearch(benchmark::State& state, const Workload* workload) {
  const Search* search = &workload->search;
  for (auto _ : state) {
    // The arguments are read anew on every call: none is hoisted out of the loop, nor is the
    // call itself, which a compiler may do with a pure library search.
    benchmark::DoNotOptimize(search);
    auto found = Call{}(*search);
    benchmark::DoNotOptimize(found);
  }
  const double bytes = static_cast<double>(state.iterations()) * workload->search.textLength;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  // A rate of bytes / ticksPerSecond per second, inverted: seconds * ticksPerSecond / bytes.
  state.counters["ticks_per_byte"] = benchmark::Counter(
      bytes / gTicksPerSecond, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One benchmark: a name, and the check of its answer, made before any timing.
template <typename Call>
void AddChecked(const std::string& name, const char* engine, bool ignoresCase,
                const Workload& workload) {
  const int64_t expected =
      static_cast<int64_t>(ignoresCase ? workload.capitalPatternAt : workload.patternAt);
  const int64_t got = compare::OffsetOf(Call{}(workload.search), workload.search);
  if (got != expected) {
    std::fprintf(stderr,
                 "searchbench-compare: wrong answer from %s on %s/%s: %lld, but the pattern is "
                 "at %lld; nothing timed\n",
                 engine, workload.family.c_str(), workload.name.c_str(),
                 static_cast<long long>(got), static_cast<long long>(expected));
    std::exit(EXIT_FAILURE);
  }
  benchmark::RegisterBenchmark(name.c_str(), [&workload](benchmark::State& state) {
    TimeSearch<Call>(state, &workload);
  })->UseRealTime();
}

// The report's ten cases, each making the plan's own call: Plan/<case name>, blanks as '_'.
// Every call finds "wings", or its capitalised form case ignored, but the long Boyer-Moore
// case, which seeks the long pattern.
int64_t PlanOffset(const char* found) { return found == nullptr ? -1 : found - corpus::kHaystack; }
int64_t PlanOffset(int32_t offset) { return offset; }

template <typename Case>
void TimePlanCase(benchmark::State& state, const Case& row) {
  for (auto _ : state) {
    auto found = row.call();
    benchmark::DoNotOptimize(found);
  }
  const double bytes = static_cast<double>(state.iterations()) * corpus::kHaystackLength;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["ticks_per_byte"] = benchmark::Counter(
      bytes / gTicksPerSecond, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void AddPlan() {
  plan::MeasureLengths();
  plan::ForEachCase([](auto, const auto& row) {
    const std::string_view caseName = row.name;
    const int64_t expected =
        caseName == "Boyer-Moore long" ? corpus::kLongPattern61Offset : corpus::kWingsOffset;
    const int64_t got = PlanOffset(row.call());
    if (got != expected) {
      std::fprintf(stderr,
                   "searchbench-compare: wrong answer from the plan's %s: %lld, but the pattern "
                   "is at %lld; nothing timed\n",
                   row.name, static_cast<long long>(got), static_cast<long long>(expected));
      std::exit(EXIT_FAILURE);
    }
    std::string name = std::string("Plan/") + row.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    benchmark::RegisterBenchmark(name.c_str(), [&row](benchmark::State& state) {
      TimePlanCase(state, row);
    })->UseRealTime();
  });
}

void AddFamily(std::string_view family) {
  compare::ForEachEngine([&](const auto& engine) {
    for (const Workload& workload : compare::AllWorkloads()) {
      if (workload.family != family) continue;
      AddChecked<decltype(engine.call)>(workload.family + "/" + engine.name + "/" + workload.name,
                                        engine.name, engine.ignoresCase, workload);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  AddPlan();
  AddFamily("Scaling");
  AddFamily("Worst");

  gTicksPerSecond = MeasureTicksPerSecond();
  benchmark::AddCustomContext("tsc_ticks_per_second", std::to_string(gTicksPerSecond));
  benchmark::AddCustomContext("compiler", kCompiler);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
