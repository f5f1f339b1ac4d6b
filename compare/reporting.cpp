/*
 * Passes a benchmark run's output on to another reporter while keeping each throughput figure, and
 * afterwards checks those figures against the plain reads of the same run. Figures gather as runs
 * are reported, and the state of the output stream is taken at the end. The check works from the
 * benchmark names alone, so the number and order of their slash-separated fields must stay as the
 * code here expects.
 */
#include "compare/reporting.hpp"

#include <cstdio>
#include <map>
#include <utility>

namespace compare {
namespace {

constexpr std::string_view kRealTime = "/real_time";

// Empty fields are kept, so there is one field more than there are slashes: "a//b" gives "a", ""
// and "b".
std::vector<std::string> Fields(const std::string& name) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
    fields.push_back(name.substr(start, slash - start));
  }
  fields.push_back(name.substr(start));
  return fields;
}

std::string Rate(double bytesPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f GB/s", bytesPerSecond / 1e9);
  return text;
}

}  // namespace

RecordingReporter::RecordingReporter(benchmark::BenchmarkReporter* inner, bool owned)
    : inner_(inner), owned_(owned) {}

RecordingReporter::~RecordingReporter() {
  if (owned_) delete inner_;
}

bool RecordingReporter::ReportContext(const Context& context) {
  // The library points this reporter at its output; the one that writes must follow.
  inner_->SetOutputStream(&GetOutputStream());
  inner_->SetErrorStream(&GetErrorStream());
  return inner_->ReportContext(context);
}

void RecordingReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // Aggregates, such as means over repetitions, and failed runs leave no figure, but the inner
    // reporter still gets them below.
    if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
    const auto rate = run.counters.find("bytes_per_second");
    if (rate == run.counters.end()) continue;
    std::string name = run.benchmark_name();
    // The library appends this suffix to benchmarks timed by the wall clock. Left on, it would add
    // a field, and FasterThanRoofline would pass over the name.
    if (name.size() >= kRealTime.size() &&
        name.compare(name.size() - kRealTime.size(), kRealTime.size(), kRealTime) == 0) {
      name.resize(name.size() - kRealTime.size());
    }
    figures_.push_back({std::move(name), rate->second.value});
  }
  inner_->ReportRuns(runs);
}

void RecordingReporter::Finalize() {
  inner_->Finalize();
  // The library closes a file's stream when the run returns: its state is read now.
  written_ = GetOutputStream().flush().good();
}

std::unique_ptr<benchmark::BenchmarkReporter> FileReporter(const std::string& format) {
  if (format == "console") {
    return std::make_unique<benchmark::ConsoleReporter>(benchmark::ConsoleReporter::OO_None);
  }
  if (format == "csv") {
    // The library still offers it, marked for removal; the flag asks for it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
  }
  return std::make_unique<benchmark::JSONReporter>();
}

std::vector<std::string> FasterThanRoofline(const std::vector<Figure>& figures) {
  // corpus/text:n to the fastest roofline figure measured there, and which one it was.
  std::map<std::string, std::pair<double, std::string>> bounds;
  for (const Figure& figure : figures) {
    const std::vector<std::string> fields = Fields(figure.name);
    if (fields.size() != 4 || fields[0] != "Roofline") continue;
    // A new entry starts at rate 0 with an empty name, so the first positive figure replaces it.
    auto& bound = bounds[fields[2] + "/" + fields[3]];
    if (figure.bytesPerSecond > bound.first) bound = {figure.bytesPerSecond, figure.name};
  }
  std::vector<std::string> refused;
  for (const Figure& figure : figures) {
    const std::vector<std::string> fields = Fields(figure.name);
    if (fields.size() != 6 || fields[0] != "Corpus") continue;
    // Fields 2 and 5 form the key that fields 2 and 3 formed above: "Corpus/e/c/x/y/text:9" is
    // held against "Roofline/r/c/text:9".
    const auto bound = bounds.find(fields[2] + "/" + fields[5]);
    // A figure with no roofline for its corpus and length is not judged, and an equal rate passes.
    if (bound == bounds.end() || figure.bytesPerSecond <= bound->second.first) continue;
    refused.push_back("refused " + figure.name + " (engine " + fields[1] + "): " +
                      Rate(figure.bytesPerSecond) + " is faster than " + bound->second.second +
                      " at " + Rate(bound->second.first) + " in the same run");
  }
  return refused;
}

}  // namespace compare
