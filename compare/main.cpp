// searchbench-compare: the project's searches beside the C and C++ libraries' and a vectorised
// one, on the report's plan, on texts of growing length and on worst cases, timed by Google
// Benchmark. Every engine's answer is checked against the planted pattern before any timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "compare/engines.hpp"
#include "compare/workloads.hpp"
#include "platform/cpu.hpp"

namespace {

using compare::Search;
using compare::Workload;

// The report's ten cases: its label, the engine that makes its call, the plan search it uses.
struct PlanCase {
  const char* label;
  std::string_view engine;
  std::string_view workload;
};
constexpr PlanCase kPlan[] = {
    {"crt_strstr", "strstr", "short"},          {"finstr", "finstr", "short"},
    {"InStringL", "InStringL", "short"},        {"InstrCi_1s", "InstrCi1", "short"},
    {"InstrCi_2s", "InstrCi2", "short"},        {"InstrCi_1L", "InstrCi1", "long"},
    {"InstrCi_2L", "InstrCi2", "long"},         {"Boyer-Moore_short", "BoyerMoore", "short"},
    {"Boyer-Moore_long", "BoyerMoore", "long"}, {"StrStrI", "strcasestr", "short"},
};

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

void AddPlan() {
  for (const PlanCase& planCase : kPlan) {
    compare::ForEachEngine([&](const auto& engine) {
      if (engine.name != planCase.engine) return;
      for (const Workload& workload : compare::AllWorkloads()) {
        if (workload.family == "Plan" && workload.name == planCase.workload) {
          AddChecked<decltype(engine.call)>(std::string("Plan/") + planCase.label, engine.name,
                                            engine.ignoresCase, workload);
        }
      }
    });
  }
}

// Runs the call untimed, in batches of 1000, until the last few batches read alike: the state
// that other code leaves fades over 10^3 to 10^4 calls, and a case's figure should not carry it.
template <typename Call>
void WarmUntilSteady(const Search& search) {
  constexpr int kBatchCalls = 1000;
  constexpr int kMinBatches = 10;
  constexpr int kMaxBatches = 300;
  constexpr int kSteadyBatches = 5;
  constexpr uint64_t kSteadyPercent = 2;  // the last batches within this of their lowest
  uint64_t recent[kSteadyBatches] = {};
  for (int batch = 0; batch < kMaxBatches; ++batch) {
    const Search* arguments = &search;
    const uint64_t start = platform::SerializedTimeStamp();
    for (int call = 0; call < kBatchCalls; ++call) {
      benchmark::DoNotOptimize(arguments);
      auto found = Call{}(*arguments);
      benchmark::DoNotOptimize(found);
    }
    recent[batch % kSteadyBatches] = platform::SerializedTimeStamp() - start;
    if (batch + 1 < kMinBatches) continue;
    uint64_t low = recent[0];
    uint64_t high = recent[0];
    for (const uint64_t ticks : recent) {
      low = ticks < low ? ticks : low;
      high = ticks > high ? ticks : high;
    }
    if ((high - low) * 100 <= kSteadyPercent * low) return;
  }
}

// The plan's calls again, each warmed until steady before it is timed: what a case costs on
// its own, beside the report's figure, which carries the state the cases before it leave. The
// answers are those AddPlan checks.
void AddPlanWarm() {
  for (const PlanCase& planCase : kPlan) {
    compare::ForEachEngine([&](const auto& engine) {
      if (engine.name != planCase.engine) return;
      using Call = decltype(engine.call);
      for (const Workload& workload : compare::AllWorkloads()) {
        if (workload.family != "Plan" || workload.name != planCase.workload) continue;
        benchmark::RegisterBenchmark((std::string("PlanWarm/") + planCase.label).c_str(),
                                     [&workload](benchmark::State& state) {
                                       WarmUntilSteady<Call>(workload.search);
                                       TimeSearch<Call>(state, &workload);
                                     })
            ->UseRealTime();
      }
    });
  }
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
  AddPlanWarm();
  AddFamily("Scaling");
  AddFamily("Worst");

  gTicksPerSecond = MeasureTicksPerSecond();
  benchmark::AddCustomContext("tsc_ticks_per_second", std::to_string(gTicksPerSecond));
  benchmark::AddCustomContext("compiler", kCompiler);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
