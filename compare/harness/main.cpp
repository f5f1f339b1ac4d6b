// searchbench-compare: the project's searches beside the C and C++ libraries' and a vectorised
// one, on the report's plan, on real corpora, on worst cases and beside the scans that bound
// them, timed by Google Benchmark. Every engine's answer is checked against the C library's
// memmem before it is timed, no figure faster than a plain read of what it must read is let
// through, and the run ends with the ranking of the engines for the texts it searched.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compare/engines/engines.hpp"
#include "compare/harness/benchmarks.hpp"
#include "compare/harness/context.hpp"
#include "compare/harness/counters.hpp"
#include "compare/harness/options.hpp"
#include "compare/harness/output_file.hpp"
#include "compare/harness/plan_benchmarks.hpp"
#include "compare/harness/progress.hpp"
#include "compare/harness/ranking.hpp"
#include "compare/harness/registry.hpp"
#include "compare/harness/repetitions.hpp"
#include "compare/harness/reporting.hpp"
#include "compare/harness/roofline_rule.hpp"
#include "compare/workloads/corpora.hpp"
#include "compare/workloads/workloads.hpp"
#include "platform/platform.hpp"
#include "platform/processor.hpp"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  compare::Progress().Stop();
  compare::Say(message);
  std::exit(EXIT_FAILURE);
}

// The library ends the process once the help is printed, with status 0 unless this says
// otherwise: a help lost to a full or closed output is a failure like any lost output.
void PrintHelp() {
  std::fputs(compare::kUsage, stdout);
  benchmark::PrintDefaultHelp();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Fail(std::string("could not write the help: ") + std::strerror(errno));
  }
}

// The files the run reads, which no output may be.
std::vector<compare::Input> InputsOf(const compare::Options& options) {
  std::vector<compare::Input> inputs;
  if (!options.text.empty()) {
    inputs.push_back({options.text, "the text to search (--text=" + options.text + ")"});
    return inputs;
  }
  inputs.push_back({options.corpora + "/MANIFEST", "the corpora's MANIFEST"});
  for (const compare::CorpusFile& corpus : compare::kCorpusFiles) {
    inputs.push_back({options.corpora + "/" + std::string(corpus.file), "a corpus"});
  }
  return inputs;
}

// The program's flags and the library's, checked before anything is registered.
compare::Options ParsedOptions(int& argc, char** argv) {
  if (!platform::StandardOutputOpen()) Fail("standard output is closed; nothing measured");
  if (const std::string wrong = platform::VectorIsaSettingError(); !wrong.empty()) Fail(wrong);
  compare::Options options;
  if (const std::string wrong = compare::ParseOptions(argc, argv, SEARCHBENCH_CORPORA_DIR, options);
      !wrong.empty()) {
    Fail(wrong);
  }
  benchmark::Initialize(&argc, argv, PrintHelp);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) std::exit(EXIT_FAILURE);
  if (!options.out.empty()) {
    if (const std::string wrong = compare::CheckWritable(options.out); !wrong.empty()) Fail(wrong);
    if (const std::string wrong = compare::CheckNotAnInput(options.out, InputsOf(options));
        !wrong.empty()) {
      Fail(wrong);
    }
  }
  return options;
}

// What the benchmarks search; it lives until the run is over.
struct Inputs {
  std::vector<compare::Corpus> corpora;
  std::string text;      // the user's, with --text
  std::string textName;  // its file's stem, as the benchmarks' names give it
  std::vector<compare::CorpusWorkload> workloads;
};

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
    compare::Say("the texts past the caches stop at " + std::to_string(fit >> 20) +
                 " MiB, not " + std::to_string(longest >> 20) + ": " +
                 compare::MemoryLimit(compare::MachineTextBudget()) +
                 " leaves no room for longer ones");
  }
  return fit;
}

// The report's plan, the worst cases, the corpora and their scans.
void RegisterCorpora(const compare::Options& options, Inputs& inputs) {
  if (const std::string wrong =
          compare::LoadCorpora(options.corpora, compare::MachineTextBudget(), inputs.corpora);
      !wrong.empty()) {
    Fail(wrong);
  }
  compare::AddPlanBenchmarks();
  compare::AddWorstBenchmarks();
  inputs.workloads = compare::CorpusWorkloads(inputs.corpora, GrownTextsThatFit(inputs.corpora));
  compare::AddCorpusBenchmarks(inputs.workloads, compare::BenchmarkFamily::kCorpus,
                               compare::EngineChoice::kEvery);
  compare::AddRooflineBenchmarks(compare::CorpusTexts(inputs.workloads));
}

// The engines asked for on the user's text, and its scans.
void RegisterText(const compare::Options& options, Inputs& inputs) {
  if (const std::string wrong =
          compare::ReadText(options.text, "text", compare::MachineTextBudget(), inputs.text);
      !wrong.empty()) {
    Fail(wrong);
  }
  if (inputs.text.empty()) Fail("text " + options.text + " is empty: there is nothing to search");
  inputs.textName = compare::Escaped(std::filesystem::path(options.text).stem().string());
  inputs.workloads = compare::TextWorkloads(inputs.textName, inputs.text, options.needles);
  compare::AddCorpusBenchmarks(
      inputs.workloads, compare::BenchmarkFamily::kText,
      options.ignoreCase ? compare::EngineChoice::kIgnoringCase : compare::EngineChoice::kExact);
  compare::AddRooflineBenchmarks(compare::TextScans(inputs.textName, inputs.text));
}

// A reporter that writes nothing, for the library to list what it would run into.
class ListedOnly : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>&) override {}
};

// The benchmarks --benchmark_filter selects, as the library selects them: it lists them, as
// --benchmark_list_tests would, into a stream no one reads.
size_t SelectedBenchmarks(char* program) {
  char listOn[] = "--benchmark_list_tests=true";
  char listOff[] = "--benchmark_list_tests=false";
  char* on[] = {program, listOn, nullptr};
  char* off[] = {program, listOff, nullptr};
  int argc = 2;
  benchmark::Initialize(&argc, on);
  std::ostringstream listing;
  ListedOnly quiet;
  quiet.SetOutputStream(&listing);
  quiet.SetErrorStream(&listing);
  const size_t selected = benchmark::RunSpecifiedBenchmarks(&quiet);
  argc = 2;
  benchmark::Initialize(&argc, off);
  return selected;
}

// Runs the benchmarks the filter selects; fails when it selects none.
void RunSelected(compare::RecordingReporter& recorder) {
  // What the library says instead of running: a filter that selects nothing, or no filter.
  std::ostringstream libraryErrors;
  recorder.SetErrorStream(&libraryErrors);
  const size_t selected = benchmark::RunSpecifiedBenchmarks(&recorder);
  compare::Progress().Stop();
  if (selected == 0) {
    std::string said = libraryErrors.str();
    while (!said.empty() && said.back() == '\n') said.pop_back();
    Fail("--benchmark_filter='" + benchmark::GetBenchmarkFilter() + "' selects no benchmark" +
         (said.empty() ? "" : " (" + said + ")"));
  }
  std::cerr << libraryErrors.str();
}

// What the run learnt of its searches: each benchmark's figures, and of each Corpus and Text
// search, the roofline's verdict and its place in the ranking.
struct Findings {
  std::map<std::string, compare::Summary> summaries;
  std::vector<compare::RooflineVerdict> verdicts;
  compare::Ranking ranking;
};

// The user's needles by their number, as given.
std::map<int, std::string> UserNeedles(const Inputs& inputs) {
  std::map<int, std::string> needles;
  for (const compare::CorpusWorkload& workload : inputs.workloads) {
    if (workload.kind != compare::Kind::kUser || !workload.search->Get()) continue;
    const compare::Search& search = *workload.search->Get();
    needles[workload.userNeedle] =
        compare::Escaped(std::string_view(search.pattern, search.patternLength));
  }
  return needles;
}

Findings Found(const compare::RecordingReporter& recorder, const Inputs& inputs) {
  Findings findings;
  for (const auto& [runName, repetitions] : recorder.RepetitionsByRun()) {
    findings.summaries.emplace(runName, compare::Summarize(repetitions));
  }
  findings.verdicts = compare::RooflineVerdicts(findings.summaries, recorder.RunNames());
  findings.ranking =
      compare::RankTimed(findings.summaries, recorder.RunNames(), UserNeedles(inputs));
  return findings;
}

// Added once the console has shown the machine: the structured keys are for the scripts.
void AddFindingsContext(const compare::RecordingReporter& recorder, const Findings& findings) {
  compare::AddJsonContext("engines", compare::EnginesJson());
  compare::AddJsonContext("roofline", compare::RooflineJson(findings.verdicts));
  compare::AddJsonContext("benchmarks", compare::BenchmarksJson(recorder.RunNames()));
  compare::AddJsonContext("figures", compare::SummariesJson(findings.summaries));
  compare::AddJsonContext("ranking", compare::RankingJson(findings.ranking));
  compare::AddJsonContext("gauge", compare::GaugeJson());
  benchmark::AddCustomContext(
      "skipped",
      std::to_string(compare::Registrations().Count(compare::Registration::Check::kSkipped)));
}

// Standard output held back for a JSON display, and the file --benchmark_out names.
void WriteOutputs(const compare::Options& options, const compare::RecordingReporter& recorder,
                  benchmark::BenchmarkReporter& display, bool displayHeld) {
  bool failed = false;
  if (displayHeld && !recorder.Replay(display, std::cout)) failed = true;
  std::cout.flush();
  if (failed || !recorder.OutputWritten() || !std::cout || std::fflush(stdout) != 0 ||
      std::ferror(stdout)) {
    Fail("could not write standard output");
  }
  if (options.out.empty() || !recorder.Ran()) return;
  std::ostringstream results;
  const std::unique_ptr<benchmark::BenchmarkReporter> file =
      compare::ReporterFor(options.outFormat);
  if (!recorder.Replay(*file, results)) Fail("could not write " + options.out);
  if (const std::string wrong = compare::WriteWhole(options.out, results.str()); !wrong.empty()) {
    Fail(wrong);
  }
}

// The ranking on standard error, which standard output's figures, console or JSON, leave alone.
void ShowRanking(const Findings& findings, const compare::Options& options, const Inputs& inputs) {
  if (findings.ranking.groups.empty() && findings.ranking.needles.empty()) return;
  std::vector<std::string> order;
  compare::ForEachEngine([&](const auto& engine) { order.push_back(engine.facts.name); });
  const std::string screen =
      options.text.empty()
          ? compare::RankingScreen(findings.ranking, order, "the corpora", 0)
          : compare::RankingScreen(findings.ranking, order, inputs.textName, inputs.text.size());
  std::fputs(("\n" + screen).c_str(), stderr);
}

// The searches refused and the wrong answers, each said; the run's status.
int Status(const Findings& findings) {
  int status = EXIT_SUCCESS;
  for (const compare::RooflineVerdict& verdict : findings.verdicts) {
    if (!verdict.refused) continue;
    compare::Say(verdict.line);
    status = EXIT_FAILURE;
  }
  if (const int wrong = compare::Registrations().Count(compare::Registration::Check::kWrong);
      wrong > 0) {
    compare::Say(std::to_string(wrong) + (wrong == 1 ? " benchmark" : " benchmarks") +
                 " answered wrong (named above); not one of them was timed");
    status = EXIT_FAILURE;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  compare::EndOnOutOfMemory("searchbench-compare");
  const compare::Options options = ParsedOptions(argc, argv);
  Inputs inputs;
  if (options.text.empty()) {
    RegisterCorpora(options, inputs);
  } else {
    RegisterText(options, inputs);
  }
  compare::gTicksPerSecond = compare::MeasureTicksPerSecond();
  compare::AddMachineContext();

  // A JSON display is held back like the file, so that it carries what the run learns.
  const bool displayHeld = options.displayFormat == "json";
  std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
  compare::RecordingReporter recorder(displayHeld ? nullptr : display.get());
  if (!options.listOnly) {
    compare::Progress().Start(SelectedBenchmarks(argv[0]) *
                              static_cast<size_t>(options.repetitions));
  }
  RunSelected(recorder);

  const Findings findings = Found(recorder, inputs);
  AddFindingsContext(recorder, findings);
  WriteOutputs(options, recorder, *display, displayHeld);
  benchmark::Shutdown();
  ShowRanking(findings, options, inputs);
  return Status(findings);
}
