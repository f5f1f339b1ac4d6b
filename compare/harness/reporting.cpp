/*
 * Keeps a copy of what the library reports, so it can be written again through other reporters,
 * and judges searches against the scans of the same run. RecordingReporter takes the context, then
 * batches of runs, then the end of the run, passing each on to the live reporter if there is one;
 * Replay repeats that sequence from the copies. Apart from it, RooflineVerdicts groups figures
 * into scans and searches and compares their rates, and RooflineJson turns the verdicts into text.
 */
#include "compare/harness/reporting.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "compare/harness/json.hpp"

namespace compare {
namespace {

// The median of the values, the upper one of an even count.
double Median(std::vector<double> values) {
  // Needs at least one value. Only the middle element has to be in its sorted place: 4, 1, 3, 2
  // gives index 2, which is 3. The vector is a copy, so the caller's order is kept.
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Decimal gigabytes: 2.5e9 becomes "2.50 GB/s".
std::string Rate(double bytesPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f GB/s", bytesPerSecond / 1e9);
  return text;
}

}  // namespace

RecordingReporter::RecordingReporter(benchmark::BenchmarkReporter* live) : live_(live) {}

bool RecordingReporter::ReportContext(const Context& context) {
  // Kept before the check for a live reporter, because Ran() and Replay need the context even when
  // nothing is shown.
  context_.emplace(context);
  if (live_ == nullptr) return true;
  // The library points this reporter at its output; the one that writes must follow.
  live_->SetOutputStream(&GetOutputStream());
  live_->SetErrorStream(&GetErrorStream());
  return live_->ReportContext(context);
}

void RecordingReporter::ReportRuns(const std::vector<Run>& reported) {
  // A copy, since the runs arrive const and a counter's flags are changed below; the live reporter
  // and Replay both get the changed version.
  std::vector<Run> runs = reported;
  for (Run& run : runs) {
    // emplace keeps the first name seen for a function name, so later repetitions and aggregates
    // do not replace it.
    runNames_.emplace(run.run_name.function_name, run.run_name.str());
    // Its value is final by now; as an inverted rate the console would show it as seconds.
    if (const auto ticks = run.counters.find("ticks_per_byte"); ticks != run.counters.end()) {
      ticks->second.flags = benchmark::Counter::kDefaults;
    }
    // Aggregates and failed runs stay out of measured_, but they are still shown and replayed.
    if (run.run_type == Run::RT_Iteration && !run.error_occurred) measured_.push_back(run);
  }
  if (live_ != nullptr) live_->ReportRuns(runs);
  // Moved last, because the steps above still read runs.
  runs_.push_back(std::move(runs));
}

void RecordingReporter::Finalize() {
  if (live_ == nullptr) return;
  live_->Finalize();
  // The flush forces out buffered bytes, so that a late write error shows here. Without a live
  // reporter written_ stays true.
  written_ = GetOutputStream().flush().good();
}

bool RecordingReporter::Replay(benchmark::BenchmarkReporter& reporter, std::ostream& out) const {
  reporter.SetOutputStream(&out);
  reporter.SetErrorStream(&out);
  // A reporter that turns the context down ends the replay before any run is written.
  if (context_ && !reporter.ReportContext(*context_)) return false;
  for (const std::vector<Run>& runs : runs_) reporter.ReportRuns(runs);
  reporter.Finalize();
  return out.flush().good();
}

std::unique_ptr<benchmark::BenchmarkReporter> ReporterFor(const std::string& format) {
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
  // Any name other than console and csv ends up here, so callers must check the format first.
  return std::make_unique<benchmark::JSONReporter>();
}

std::vector<RooflineVerdict> RooflineVerdicts(const std::vector<Figure>& figures) {
  struct Scan {
    double bytesPerSecond = 0;
    std::string runName;
  };
  // Text length to the fastest scan of a text that long.
  std::map<double, Scan> scans;
  // A search's repetitions, by run name, in the order first reported.
  std::map<std::string, std::vector<const Figure*>> searches;
  // The map sorts by name, so this list holds the order of first appearance.
  std::vector<std::string> order;
  for (const Figure& figure : figures) {
    if (figure.family == BenchmarkFamily::kRoofline) {
      if (figure.textLength < kRooflineShortestScan) continue;
      Scan& scan = scans[figure.textLength];
      // Strictly faster, so of two equal scans the first reported gives its name to the bound.
      if (figure.bytesPerSecond > scan.bytesPerSecond)
        scan = {figure.bytesPerSecond, figure.runName};
    } else if (figure.family == BenchmarkFamily::kCorpus ||
               figure.family == BenchmarkFamily::kText) {
      auto& runs = searches[figure.runName];
      if (runs.empty()) order.push_back(figure.runName);
      runs.push_back(&figure);
    }
  }
  std::vector<RooflineVerdict> verdicts;
  for (const std::string& runName : order) {
    const std::vector<const Figure*>& runs = searches[runName];
    std::vector<double> rates;
    for (const Figure* run : runs) rates.push_back(run->bytesPerSecond);
    // Never empty: a name enters order only just before its first figure is added.
    const double rate = Median(rates);
    // The first repetition's byte count stands for all of the search's repetitions.
    const double read = runs.front()->bytesPerCall;
    // The fastest scan near that length. Where the run scanned none, nothing bounds the
    // search: a scan of another length runs from another level of the cache.
    const Scan* bound = nullptr;
    for (const auto& [length, scan] : scans) {
      // Both ends count: with a reach of 4, a search that reads 4096 bytes is held to scans of
      // 1024 to 16384 bytes.
      const bool near = length * kRooflineReach >= read && length <= read * kRooflineReach;
      if (near && (bound == nullptr || scan.bytesPerSecond > bound->bytesPerSecond)) bound = &scan;
    }
    RooflineVerdict verdict = {.runName = runName,
                               .bound = bound == nullptr ? "" : bound->runName,
                               .boundBytesPerSecond = bound == nullptr ? 0 : bound->bytesPerSecond,
                               .refused = false,
                               .line = ""};
    // With a margin of 10 and a bound of 10 GB/s, a median of 11 GB/s still passes and anything
    // above it is refused. A search without a bound is never refused.
    verdict.refused =
        bound != nullptr && rate * 100 > bound->bytesPerSecond * (100 + kRooflineMarginPercent);
    if (verdict.refused) {
      verdict.line = "refused " + runName + " (engine " + runs.front()->engine +
                     "): " + Rate(rate) + " over " + std::to_string(static_cast<long long>(read)) +
                     " bytes a call is faster than " + bound->runName + " at " +
                     Rate(bound->bytesPerSecond) + " in the same run";
    }
    verdicts.push_back(std::move(verdict));
  }
  return verdicts;
}

std::string RooflineJson(const std::vector<RooflineVerdict>& verdicts) {
  // Starts as the open brace alone, so a size above 1 means that a verdict is already in and a
  // comma is due.
  std::string each = "{";
  for (const RooflineVerdict& verdict : verdicts) {
    if (each.size() > 1) each += ", ";
    JsonObject object;
    if (verdict.bound.empty()) {
      // Nulls keep both keys present and tell a search without a bound from one with a rate of
      // zero.
      object.AddNull("bound").AddNull("bound_bytes_per_second");
    } else {
      object.Add("bound", std::string_view(verdict.bound))
          .Add("bound_bytes_per_second", verdict.boundBytesPerSecond);
    }
    object.Add("refused", verdict.refused);
    each += JsonString(verdict.runName) + ": " + object.Text();
  }
  JsonObject roofline;
  roofline.Add("margin_percent", kRooflineMarginPercent)
      .Add("reach", kRooflineReach)
      .Add("shortest_scan", kRooflineShortestScan)
      .AddJson("verdicts", each + "}");
  return roofline.Text();
}

}  // namespace compare
