#include "compare/harness/reporting.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace compare {
namespace {

constexpr std::string_view kRealTime = "/real_time";

std::vector<std::string> Fields(const std::string& name) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
    fields.push_back(name.substr(start, slash - start));
  }
  fields.push_back(name.substr(start));
  return fields;
}

// The median of the runs' member, the upper one of an even count.
double Median(const std::vector<const Figure*>& runs, double Figure::*member) {
  std::vector<double> values;
  for (const Figure* run : runs) values.push_back(run->*member);
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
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
    if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
    const auto rate = run.counters.find("bytes_per_second");
    if (rate == run.counters.end()) continue;
    std::string name = run.benchmark_name();
    if (name.size() >= kRealTime.size() &&
        name.compare(name.size() - kRealTime.size(), kRealTime.size(), kRealTime) == 0) {
      name.resize(name.size() - kRealTime.size());
    }
    const double seconds = run.real_accumulated_time;  // over all the run's iterations
    const double perCall = run.iterations > 0 ? rate->second.value * seconds / run.iterations : 0;
    figures_.push_back({std::move(name), rate->second.value, perCall});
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
  // Text length to the fastest scan of a text that long, and which one it was.
  std::map<double, std::pair<double, std::string>> scans;
  // A search's repetitions, by name, in the order first reported.
  std::map<std::string, std::vector<const Figure*>> searches;
  std::vector<std::string> order;
  for (const Figure& figure : figures) {
    const std::vector<std::string> fields = Fields(figure.name);
    if (fields.size() == 4 && fields[0] == "Roofline") {
      auto& scan = scans[std::stod(fields[3].substr(fields[3].find(':') + 1))];
      if (figure.bytesPerSecond > scan.first) scan = {figure.bytesPerSecond, figure.name};
    } else if (fields.size() == 6 && fields[0] == "Corpus") {
      auto& runs = searches[figure.name];
      if (runs.empty()) order.push_back(figure.name);
      runs.push_back(&figure);
    }
  }
  std::vector<std::string> refused;
  for (const std::string& name : order) {
    const std::vector<const Figure*>& runs = searches[name];
    const double rate = Median(runs, &Figure::bytesPerSecond);
    const double read = Median(runs, &Figure::bytesPerCall);
    // The fastest scan near that length. Where the run scanned none, nothing bounds the
    // search: a scan of another length runs from another level of the cache.
    const std::pair<double, std::string>* bound = nullptr;
    for (const auto& [length, scan] : scans) {
      const bool near = length * kRooflineReach >= read && length <= read * kRooflineReach;
      if (near && (bound == nullptr || scan.first > bound->first)) bound = &scan;
    }
    if (bound == nullptr || rate * 100 <= bound->first * (100 + kRooflineMarginPercent)) continue;
    refused.push_back("refused " + name + " (engine " + Fields(name)[1] + "): " + Rate(rate) +
                      " over " + std::to_string(static_cast<long long>(read)) +
                      " bytes a call is faster than " + bound->second + " at " +
                      Rate(bound->first) + " in the same run");
  }
  return refused;
}

}  // namespace compare
