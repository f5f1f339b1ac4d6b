// searchbench-compare: the project's searches beside the C and C++ libraries' and a vectorised
// one, on the report's plan, on real corpora, on worst cases and beside the scans that bound
// them, timed by Google Benchmark. Every engine's answer is checked against the C library's
// memmem before any timing, and no figure faster than those scans is let through.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compare/engines/engines.hpp"
#include "compare/harness/benchmarks.hpp"
#include "compare/harness/options.hpp"
#include "compare/harness/reporting.hpp"
#include "compare/workloads/corpora.hpp"
#include "compare/workloads/workloads.hpp"
#include "driver/corpus.hpp"
#include "driver/plan.hpp"
#include "platform/cpu.hpp"
#include "platform/platform.hpp"
#include "platform/processor.hpp"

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
      bytes / compare::gTicksPerSecond, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One benchmark: a name, and the check of its answer, made before any timing.
template <typename Call>
void AddChecked(const std::string& name, const char* engine, bool /*ignoresCase*/,
                const Workload& workload) {
  if (!compare::Admitted<Call>(name, engine, workload.search, compare::Mode::kFirst)) return;
  benchmark::RegisterBenchmark(name.c_str(), [&workload](benchmark::State& state) {
    TimeSearch<Call>(state, &workload);
  })->UseRealTime();
}

// The plan families make the plan's own calls.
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
  compare::SetRates(state, corpus::kHaystackLength);
}

template <typename Case>
void CheckPlanAnswer(const Case& row) {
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
}

// Runs the call untimed, in batches of 1000, until the last few batches read alike: the state
// that other code leaves fades over 10^3 to 10^4 calls, and a case's figure should not carry it.
template <typename Case>
void WarmUntilSteady(const Case& row) {
  constexpr int kBatchCalls = 1000;
  constexpr int kMinBatches = 10;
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
    recent[batch % kSteadyBatches] = platform::SerializedTimeStamp() - start;
    if (batch + 1 < kMinBatches) continue;
    const auto [low, high] = std::minmax_element(recent, recent + kSteadyBatches);
    if ((*high - *low) * 100 <= kSteadyPercent * *low) return;
  }
}

// The report's ten cases as <family>/<case name>, blanks as '_'. Plan times each call as the
// report does, with what the cases before it leave; PlanWarm warms it until steady first: what
// a case costs on its own.
enum class Warmth { kAsTheReport, kSteady };
void AddPlanFamily(const char* family, Warmth warmth) {
  plan::ForEachCase([&](auto, const auto& row) {
    std::string name = std::string(family) + "/" + row.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    // The library names a real-time benchmark so and filters on that name.
    compare::Registry& registry = compare::Registered();
    const std::string full = name + "/real_time";
    if (!compare::Selected(*registry.options, full)) return;
    CheckPlanAnswer(row);
    registry.names.push_back(full);
    benchmark::RegisterBenchmark(name.c_str(), [&row, warmth](benchmark::State& state) {
      if (warmth == Warmth::kSteady) WarmUntilSteady(row);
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

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "searchbench-compare: %s\n", message.c_str());
  std::exit(EXIT_FAILURE);
}

void PrintHelp() {
  std::fputs(compare::kUsage, stdout);
  benchmark::PrintDefaultHelp();
}

}  // namespace

int main(int argc, char** argv) {
  if (!platform::StandardOutputOpen()) Fail("standard output is closed; nothing measured");
  if (const std::string wrong = platform::VectorIsaSettingError(); !wrong.empty()) Fail(wrong);
  compare::Options options;
  if (const std::string wrong = compare::ParseOptions(argc, argv, SEARCHBENCH_CORPORA_DIR, options);
      !wrong.empty()) {
    Fail(wrong);
  }
  benchmark::Initialize(&argc, argv, PrintHelp);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  std::vector<compare::Corpus> corpora;
  if (const std::string wrong = compare::LoadCorpora(options.corpora, corpora); !wrong.empty()) {
    Fail(wrong);
  }

  compare::Registered().options = &options;
  plan::MeasureLengths();
  AddPlanFamily("Plan", Warmth::kAsTheReport);
  AddPlanFamily("PlanWarm", Warmth::kSteady);
  AddFamily("Worst");
  const std::vector<compare::CorpusWorkload> workloads = compare::CorpusWorkloads(corpora);
  compare::AddCorpusBenchmarks(workloads);
  compare::AddRooflineBenchmarks(compare::CorpusTexts(workloads));
  if (compare::Registered().names.empty()) Fail("--benchmark_filter matches no benchmark");

  compare::gTicksPerSecond = compare::MeasureTicksPerSecond();
  benchmark::AddCustomContext("tsc_ticks_per_second", std::to_string(compare::gTicksPerSecond));
  benchmark::AddCustomContext("compiler", kCompiler);
  const platform::ProcessorIdentity processor = platform::IdentifyProcessor();
  benchmark::AddCustomContext("cpu_brand", processor.brand);
  benchmark::AddCustomContext("cpu_vendor", processor.vendor);
  benchmark::AddCustomContext("cpu_family", std::to_string(processor.family));
  benchmark::AddCustomContext("cpu_model", std::to_string(processor.model));
  benchmark::AddCustomContext("cpu_stepping", std::to_string(processor.stepping));
  std::string usable;
  for (const platform::VectorIsa isa : platform::kVectorIsas) {
    if (platform::IsaUsable(isa))
      usable += std::string(usable.empty() ? "" : " ") + platform::IsaName(isa);
  }
  benchmark::AddCustomContext("cpu_isas", usable);
  benchmark::AddCustomContext("vector_isa", platform::IsaName(platform::VectorIsaInUse()));
  benchmark::AddCustomContext("machine_id",
                              platform::MachineId(processor, platform::WidestUsableIsa()));
  benchmark::AddCustomContext("libc", platform::CLibraryVersion());
  benchmark::AddCustomContext("skipped", std::to_string(compare::Registered().skipped));

  compare::RecordingReporter display(benchmark::CreateDefaultDisplayReporter(), false);
  std::unique_ptr<compare::RecordingReporter> file;
  if (!options.out.empty()) {
    file = std::make_unique<compare::RecordingReporter>(
        compare::FileReporter(options.outFormat).release(), true);
  }
  benchmark::RunSpecifiedBenchmarks(&display, file.get());
  benchmark::Shutdown();

  std::cout.flush();
  if (!display.OutputWritten() || !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Fail("could not write standard output");
  }
  if (file != nullptr && !file->OutputWritten()) Fail("could not write " + options.out);
  const std::vector<std::string> refused = compare::FasterThanRoofline(display.Figures());
  for (const std::string& line : refused) {
    std::fprintf(stderr, "searchbench-compare: %s\n", line.c_str());
  }
  return refused.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}
