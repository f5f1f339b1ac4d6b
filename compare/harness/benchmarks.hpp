// Turning workloads into benchmarks: each engine's answer checked before anything is timed,
// the workloads an engine cannot take skipped aloud, and the counters every timed search gets.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compare/engines/engines.hpp"
#include "compare/harness/answer_check.hpp"
#include "compare/harness/options.hpp"
#include "compare/workloads/workloads.hpp"

namespace compare {

// What registration has done so far.
struct Registry {
  const Options* options = nullptr;
  int skipped = 0;
  std::vector<std::string> names;  // every benchmark registered, as the filter saw it
};
Registry& Registered();

// Time-stamp ticks per second of the monotonic clock, measured at start.
extern double gTicksPerSecond;
double MeasureTicksPerSecond();

// bytes_per_second and ticks_per_byte for a run that searched bytes per iteration.
void SetRates(benchmark::State& state, double bytesPerIteration);

// The engine's answer in offsets, whatever its result type.
struct ToOffset {
  template <typename Result>
  int64_t operator()(Result result, const Search& search) const {
    return OffsetOf(result, search);
  }
};

// The engine's answer in the mode, as the check and the timed loop both take it.
template <typename Call>
int64_t AnswerOf(const Search& search, Mode mode) {
  if (mode == Mode::kCount) return CountMatches(search, Call{}, ToOffset{});
  return OffsetOf(Call{}(search), search);
}

// Whether the benchmark of that name, engine and search is to be registered: false when the
// filter leaves it out or the engine cannot take it (said on standard error and counted).
// An engine that gives a wrong answer ends the program, before any timing.
template <typename Call>
bool Admitted(const std::string& name, const char* engine, const Search& search, Mode mode) {
  Registry& registry = Registered();
  // The library names a real-time benchmark so and filters on that name.
  const std::string full = name + "/real_time";
  if (!Selected(*registry.options, full)) return false;
  const EngineTraits traits = TraitsOf(engine);
  if (const std::string reason = SkipReason(traits, search, mode); !reason.empty()) {
    std::fprintf(stderr, "searchbench-compare: skipped %s on %s: %s\n", engine, name.c_str(),
                 reason.c_str());
    ++registry.skipped;
    return false;
  }
  const std::string wrong = CheckAnswers(
      traits, mode, search, [mode](const Search& probe) { return AnswerOf<Call>(probe, mode); });
  if (!wrong.empty()) {
    std::fprintf(stderr, "searchbench-compare: wrong answer from %s on %s: %s; nothing timed\n",
                 engine, name.c_str(), wrong.c_str());
    std::exit(EXIT_FAILURE);
  }
  registry.names.push_back(full);
  return true;
}

// Every engine on every corpus workload, as Corpus/<engine>/<workload>.
void AddCorpusBenchmarks(const std::vector<CorpusWorkload>& workloads);

// memchr of an absent byte and a plain read on every text, as Roofline/<scan>/<corpus>/text:<n>.
void AddRooflineBenchmarks(const std::vector<CorpusText>& texts);

}  // namespace compare
