// What a run writes, and what it refuses to write: a reporter that keeps every run so that the
// results are written whole at the end, with what the run learnt added to their context, and
// the rule that no search is faster than the scans that bound it.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "compare/harness/facts.hpp"

namespace compare {

// One repetition's rate, with what the roofline rule needs of its benchmark's facts.
struct Figure {
  std::string runName;  // as the library names the run, its own suffixes and all
  BenchmarkFamily family;
  std::string engine;
  double textLength;
  double bytesPerCall;  // what the rate counts: up to the end of the first match, or the text
  double bytesPerSecond;
};

// Passes every run on to the display reporter as the run goes (when there is one), and keeps
// the context and every run to be written again, whole, through other reporters at the end.
// The counter ticks_per_byte is passed on as the plain number it is.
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

// How far a search may seem to outrun the roofline before it is refused: a search of one byte
// is the memchr scan itself, and two equal scans differ by noise.
inline constexpr int kRooflineMarginPercent = 10;
// The scans a search is held to: those of texts within this factor of the bytes it reads. A
// first match early in a 1 MiB text is found in a few KiB that sit in the first-level cache,
// where a scan runs two or three times its speed over the whole MiB; the scans read bytes
// whatever they are, so every corpus's scans of a length count.
inline constexpr int kRooflineReach = 4;
// The shortest scan that bounds a search: below it the scan's call costs more than its read,
// and a search inlined into its loop can beat it without skipping a byte.
inline constexpr int kRooflineShortestScan = 256;

// The rule's verdict on one search.
struct RooflineVerdict {
  std::string runName;
  std::string bound;  // the run name of the fastest scan near its length; "" for none
  double boundBytesPerSecond;
  bool refused;      // its median rate beats the bound by more than the margin
  std::string line;  // for a refused one, the line that names it and its bound
};

// A verdict for every Corpus and Text search, in the order first reported: refused when its median
// rate is faster than the fastest Roofline figure of the texts near the length it reads by more
// than the margin; not judged when no scan is near its length.
std::vector<RooflineVerdict> RooflineVerdicts(const std::vector<Figure>& figures);

// The verdicts as the JSON object the run's context hands to the scripts.
std::string RooflineJson(const std::vector<RooflineVerdict>& verdicts);

}  // namespace compare
