// What a run writes: a reporter that keeps every run so that the results are written whole at
// the end, with what the run learnt added to their context.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "compare/harness/repetitions.hpp"

namespace compare {

// Passes every run on to the display reporter as the run goes (when there is one), and keeps
// the context and every run to be written again, whole, through other reporters at the end.
// The counter ticks_per_byte is passed on as the plain number it is. The progress line counts
// every run as it ends, and gives way to the display's lines.
class RecordingReporter : public benchmark::BenchmarkReporter {
 public:
  // live: the reporter that writes as the run goes, or null; not owned.
  explicit RecordingReporter(benchmark::BenchmarkReporter* live);

  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // The runs that measured something, and the name of every run reported under the name it
  // was registered with (its function name), errors included.
  const std::vector<Run>& Measured() const { return measured_; }
  const std::map<std::string, std::string>& RunNames() const { return runNames_; }
  // The measured repetitions of each benchmark, by the run's name, in the order they ran.
  std::map<std::string, std::vector<Repetition>> RepetitionsByRun() const;
  // Whether benchmarks ran, not only listed (--benchmark_list_tests).
  bool Ran() const { return context_.has_value(); }
  // False when a write to the live reporter's output failed, as on a full disk.
  bool OutputWritten() const { return written_; }

  // Writes the kept context and runs through reporter into out, as the library would have;
  // false when out took them badly.
  bool Replay(benchmark::BenchmarkReporter& reporter, std::ostream& out) const;

 private:
  benchmark::BenchmarkReporter* live_;
  std::optional<Context> context_;
  std::vector<std::vector<Run>> runs_;
  std::vector<Run> measured_;
  std::map<std::string, std::string> runNames_;
  bool written_ = true;
};

// The reporter of a --benchmark_out_format or --benchmark_format: json, console or csv.
std::unique_ptr<benchmark::BenchmarkReporter> ReporterFor(const std::string& format);

}  // namespace compare
