/*
 * Keeps a copy of the context and of each batch of runs while handing the same batches to the live
 * reporter, if there is one. ReportRuns feeds three stores: whole batches that Replay sends on in
 * their first order, single measured runs that RepetitionsByRun turns into per-iteration figures,
 * and the names seen. ReporterFor makes a reporter for a named format, such as Replay can write
 * through.
 */
#include "compare/harness/reporting.hpp"

#include <utility>

#include "compare/harness/progress.hpp"

namespace compare {

RecordingReporter::RecordingReporter(benchmark::BenchmarkReporter* live) : live_(live) {}

bool RecordingReporter::ReportContext(const Context& context) {
  // Kept before the check for a live reporter, since Ran and Replay need it with or without one.
  context_.emplace(context);
  if (live_ == nullptr) return true;
  // The library points this reporter at its output; the one that writes must follow.
  live_->SetOutputStream(&GetOutputStream());
  live_->SetErrorStream(&GetErrorStream());
  return live_->ReportContext(context);
}

void RecordingReporter::ReportRuns(const std::vector<Run>& reported) {
  std::vector<Run> runs = reported;
  for (Run& run : runs) {
    // emplace leaves an existing entry alone, so the first run name seen for a function name
    // stays.
    runNames_.emplace(run.run_name.function_name, run.run_name.str());
    // Its value is final by now; as an inverted rate the console would show it as seconds.
    if (const auto ticks = run.counters.find("ticks_per_byte"); ticks != run.counters.end()) {
      ticks->second.flags = benchmark::Counter::kDefaults;
    }
    // Aggregates such as a mean stay in the batch for display and replay, but must not count as
    // repetitions.
    if (run.run_type != Run::RT_Iteration) continue;
    Progress().RunDone();
    // A failed run has moved the progress count on, yet adds no figure to the medians.
    if (!run.error_occurred) measured_.push_back(run);
  }
  if (live_ != nullptr) {
    // The progress line goes first and returns after the flush, so that buffered results cannot
    // land on top of it.
    Progress().Erase();
    live_->ReportRuns(runs);
    live_->GetOutputStream().flush();
    Progress().Redraw();
  }
  // Moved last, as the live reporter reads the batch above; measured_ holds its own copies.
  runs_.push_back(std::move(runs));
}

std::map<std::string, std::vector<Repetition>> RecordingReporter::RepetitionsByRun() const {
  std::map<std::string, std::vector<Repetition>> byRun;
  const auto counter = [](const Run& run, const char* name) -> std::optional<double> {
    const auto found = run.counters.find(name);
    if (found == run.counters.end()) return std::nullopt;
    return found->second.value;
  };
  for (const Run& run : measured_) {
    const double iterations = static_cast<double>(run.iterations);
    // The library accumulates seconds over all iterations: 0.002 s over 1000 iterations gives 2000
    // ns each.
    Repetition repetition = {.realNanoseconds = run.real_accumulated_time / iterations * 1e9,
                             .cpuNanoseconds = run.cpu_accumulated_time / iterations * 1e9,
                             .bytesPerSecond = counter(run, "bytes_per_second")};
    if (const std::optional<double> shared = counter(run, "core_shared")) {
      // Counters are doubles, so the yes or no is read back by a threshold; without the counter,
      // coreShared stays empty.
      repetition.coreShared = *shared >= 0.5;
      repetition.coreShare = counter(run, "core_share").value_or(1);
    }
    byRun[run.run_name.str()].push_back(repetition);
  }
  return byRun;
}

void RecordingReporter::Finalize() {
  if (live_ == nullptr) return;
  live_->Finalize();
  // Flushed before the state is read, so that an error showing only when the buffer is written out
  // counts too.
  written_ = GetOutputStream().flush().good();
}

bool RecordingReporter::Replay(benchmark::BenchmarkReporter& reporter, std::ostream& out) const {
  reporter.SetOutputStream(&out);
  reporter.SetErrorStream(&out);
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
  // Any other name, not just "json", ends here.
  return std::make_unique<benchmark::JSONReporter>();
}

}  // namespace compare
