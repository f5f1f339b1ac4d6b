// searchbench-compare: the project's searches beside the C and C++ libraries' and a vectorised
// one, on the report's plan, on real corpora, on worst cases and beside the scans that bound
// them, timed by Google Benchmark. Every engine's answer is checked against the C library's
// memmem before it is timed, and no figure faster than those scans is let through.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compare/harness/benchmarks.hpp"
#include "compare/harness/core_watch.hpp"
#include "compare/harness/facts.hpp"
#include "compare/harness/json.hpp"
#include "compare/harness/options.hpp"
#include "compare/harness/output_file.hpp"
#include "compare/harness/plan_benchmarks.hpp"
#include "compare/harness/reporting.hpp"
#include "compare/workloads/corpora.hpp"
#include "compare/workloads/workloads.hpp"
#include "driver/shared_core.hpp"
#include "platform/platform.hpp"
#include "platform/processor.hpp"

namespace {

#if defined(__clang__)
constexpr char kCompiler[] = "Clang " __clang_version__;
#elif defined(__GNUC__)
constexpr char kCompiler[] = "GCC " __VERSION__;
#else
constexpr char kCompiler[] = "unknown compiler";
#endif

void Say(const std::string& line) {
  std::fprintf(stderr, "searchbench-compare: %s\n", line.c_str());
}

[[noreturn]] void Fail(const std::string& message) {
  Say(message);
  std::exit(EXIT_FAILURE);
}

void PrintHelp() {
  std::fputs(compare::kUsage, stdout);
  benchmark::PrintDefaultHelp();
}

// The machine, as the context of every output names it.
void AddMachineContext() {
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
  // The C library takes its strstr when it is loaded, among routines of its own for the
  // processor's features, and says nowhere which it took: no figure names the routine, and the
  // context records what decides it instead.
  benchmark::AddCustomContext("libc_strstr", "unknown");
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  benchmark::AddCustomContext(
      "libc_strstr_basis",
      std::string(platform::CLibraryVersion()) +
          " picks it when loaded, by the processor's features (cpu_isas: " + usable +
          ") and GLIBC_TUNABLES (" +
          (tunables == nullptr ? std::string("unset") : "\"" + compare::Escaped(tunables) + "\"") +
          ")");
}

// The longest of the texts grown past the caches that the memory budget leaves room for, after
// the corpora; said when it is not the longest of all.
size_t GrownTextsThatFit(const std::vector<compare::Corpus>& corpora) {
  uint64_t left = compare::MachineTextBudget().bytes;
  for (const compare::Corpus& corpus : corpora)
    left -= std::min<uint64_t>(left, corpus.bytes.size());
  size_t fit = 0;
  for (const size_t length : compare::kGrownTextLengths) {
    if (compare::GrownTextBytes(length) <= left) fit = length;
  }
  const size_t longest = std::end(compare::kGrownTextLengths)[-1];
  if (fit < longest) {
    Say("the texts past the caches stop at " + std::to_string(fit >> 20) + " MiB, not " +
        std::to_string(longest >> 20) + ": the machine's memory leaves no room for longer ones");
  }
  return fit;
}

// The figures of the measured runs, with the facts of their benchmarks.
std::vector<compare::Figure> FiguresOf(const compare::RecordingReporter& recorder) {
  std::vector<compare::Figure> figures;
  for (const benchmark::BenchmarkReporter::Run& run : recorder.Measured()) {
    const compare::Entry* entry = compare::Registered().Find(run.run_name.function_name);
    const auto rate = run.counters.find("bytes_per_second");
    if (entry == nullptr || rate == run.counters.end()) continue;
    const compare::BenchmarkFacts& facts = entry->facts;
    figures.push_back({.runName = run.run_name.str(),
                       .family = facts.family,
                       .engine = facts.engine,
                       .textLength = static_cast<double>(facts.textLength.value_or(0)),
                       .bytesPerCall = facts.bytesPerCall.value_or(0),
                       .bytesPerSecond = rate->second.value});
  }
  return figures;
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
  if (!options.out.empty()) {
    if (const std::string wrong = compare::CheckWritable(options.out); !wrong.empty()) Fail(wrong);
  }
  // All three live until the run is over: the benchmarks search them.
  std::vector<compare::Corpus> corpora;
  std::string text;
  std::vector<compare::CorpusWorkload> workloads;
  if (options.text.empty()) {
    if (const std::string wrong =
            compare::LoadCorpora(options.corpora, compare::MachineTextBudget(), corpora);
        !wrong.empty()) {
      Fail(wrong);
    }
    compare::AddPlanBenchmarks();
    compare::AddWorstBenchmarks();
    workloads = compare::CorpusWorkloads(corpora, GrownTextsThatFit(corpora));
    compare::AddCorpusBenchmarks(workloads, compare::BenchmarkFamily::kCorpus,
                                 compare::EngineChoice::kEvery);
    compare::AddRooflineBenchmarks(compare::CorpusTexts(workloads));
  } else {
    if (const std::string wrong =
            compare::ReadText(options.text, "text", compare::MachineTextBudget(), text);
        !wrong.empty()) {
      Fail(wrong);
    }
    if (text.empty()) Fail("text " + options.text + " is empty: there is nothing to search");
    const std::string name = compare::Escaped(std::filesystem::path(options.text).stem().string());
    workloads = compare::TextWorkloads(name, text, options.needles);
    compare::AddCorpusBenchmarks(
        workloads, compare::BenchmarkFamily::kText,
        options.ignoreCase ? compare::EngineChoice::kIgnoringCase : compare::EngineChoice::kExact);
    compare::AddRooflineBenchmarks(compare::TextScans(name, text));
  }

  compare::gTicksPerSecond = compare::MeasureTicksPerSecond();
  AddMachineContext();

  // A JSON display is held back like the file, so that it carries what the run learns.
  const bool displayHeld = options.displayFormat == "json";
  std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
  compare::RecordingReporter recorder(displayHeld ? nullptr : display.get());
  // What the library says instead of running: a filter that selects nothing, or no filter.
  std::ostringstream libraryErrors;
  recorder.SetErrorStream(&libraryErrors);
  const size_t selected = benchmark::RunSpecifiedBenchmarks(&recorder);
  if (selected == 0) {
    std::string said = libraryErrors.str();
    while (!said.empty() && said.back() == '\n') said.pop_back();
    Fail("--benchmark_filter='" + benchmark::GetBenchmarkFilter() + "' selects no benchmark" +
         (said.empty() ? "" : " (" + said + ")"));
  }
  std::cerr << libraryErrors.str();

  const std::vector<compare::RooflineVerdict> verdicts =
      compare::RooflineVerdicts(FiguresOf(recorder));
  // Added once the console has shown the machine: the structured keys are for the scripts.
  benchmark::AddCustomContext("engines", compare::EnginesJson());
  benchmark::AddCustomContext("roofline", compare::RooflineJson(verdicts));
  benchmark::AddCustomContext("benchmarks", compare::BenchmarksJson(recorder.RunNames()));
  // What the runs' core counters are measured against.
  {
    compare::JsonObject gauge;
    const int64_t unshared = compare::UnsharedCoreRatio();
    if (unshared > 0) {
      gauge.Add("unshared_ratio", static_cast<double>(unshared) / 10000);
    } else {
      gauge.AddNull("unshared_ratio");
    }
    gauge.Add("shared_below_share", static_cast<double>(shared_core::kSharedLimitPermille) / 1000);
    benchmark::AddCustomContext("gauge", gauge.Text());
  }
  benchmark::AddCustomContext(
      "skipped", std::to_string(compare::Registered().Count(compare::Entry::Check::kSkipped)));

  bool failed = false;
  if (displayHeld && !recorder.Replay(*display, std::cout)) failed = true;
  std::cout.flush();
  if (failed || !recorder.OutputWritten() || !std::cout || std::fflush(stdout) != 0 ||
      std::ferror(stdout)) {
    Fail("could not write standard output");
  }
  if (!options.out.empty() && recorder.Ran()) {
    std::ostringstream results;
    const std::unique_ptr<benchmark::BenchmarkReporter> file =
        compare::ReporterFor(options.outFormat);
    if (!recorder.Replay(*file, results)) Fail("could not write " + options.out);
    if (const std::string wrong = compare::WriteWhole(options.out, results.str()); !wrong.empty()) {
      Fail(wrong);
    }
  }
  benchmark::Shutdown();

  int status = EXIT_SUCCESS;
  for (const compare::RooflineVerdict& verdict : verdicts) {
    if (!verdict.refused) continue;
    Say(verdict.line);
    status = EXIT_FAILURE;
  }
  if (const int wrong = compare::Registered().Count(compare::Entry::Check::kWrong); wrong > 0) {
    Say(std::to_string(wrong) + (wrong == 1 ? " benchmark" : " benchmarks") +
        " answered wrong (named above); not one of them was timed");
    status = EXIT_FAILURE;
  }
  return status;
}
