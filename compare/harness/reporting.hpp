// What a run writes, and what it refuses to write: a reporter that keeps every figure beside
// the one that shows it, and the rule that no search is faster than the scans that bound it.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace compare {

// One repetition's rate.
struct Figure {
  std::string name;  // as the benchmark is named, without the library's "/real_time"
  double bytesPerSecond;
  double bytesPerCall;  // what the rate counts: up to the end of the first match, or the text
};

// Passes everything on to the reporter it wraps and keeps the figures of the runs; checks at
// the end that what it wrote reached its output.
class RecordingReporter : public benchmark::BenchmarkReporter {
 public:
  // The reporter that writes, and whether this one owns it (the library's default display
  // reporter is not the caller's to delete).
  RecordingReporter(benchmark::BenchmarkReporter* inner, bool owned);
  ~RecordingReporter() override;

  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  const std::vector<Figure>& Figures() const { return figures_; }
  // False when a write to the output failed, as on a full disk. Read after the run, not the
  // stream: the library has closed a file's stream by then.
  bool OutputWritten() const { return written_; }

 private:
  benchmark::BenchmarkReporter* inner_;
  bool owned_;
  std::vector<Figure> figures_;
  bool written_ = true;
};

// The file reporter of the given --benchmark_out_format (json, console or csv).
std::unique_ptr<benchmark::BenchmarkReporter> FileReporter(const std::string& format);

// How far a search may seem to outrun the roofline before it is refused: a search of one byte
// is the memchr scan itself, and two equal scans differ by noise.
inline constexpr double kRooflineMarginPercent = 10;
// The scans a search is held to: those of texts within this factor of the bytes it reads. A
// first match early in a 1 MiB text is found in a few KiB that sit in the first-level cache,
// where a scan runs two or three times its speed over the whole MiB; the scans read bytes
// whatever they are, so every corpus's scans of a length count.
inline constexpr double kRooflineReach = 4;

// One line per Corpus benchmark whose median rate is faster than the fastest Roofline figure
// of the texts near the length it reads, by more than the margin, naming both; empty when there
// is none. A search with no scan near its length is not judged. compare/scripts/benchjson.py
// applies the same rule to a run's JSON.
std::vector<std::string> FasterThanRoofline(const std::vector<Figure>& figures);

}  // namespace compare
