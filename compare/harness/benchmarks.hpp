// Turning workloads into benchmarks. Every benchmark is registered and the library applies
// the filter; each checks its engine's answer in its first call, before anything is timed,
// and one that is skipped or answers wrong ends every call in SkipWithError, so the library
// reports it in place of a figure and the program counts it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "compare/engines/engines.hpp"
#include "compare/harness/answer_check.hpp"
#include "compare/harness/core_watch.hpp"
#include "compare/harness/facts.hpp"
#include "compare/workloads/workloads.hpp"

namespace compare {

// One registered benchmark and what its first call found.
struct Entry {
  enum class Check { kPending, kPassed, kSkipped, kWrong };
  BenchmarkFacts facts;
  std::string name;  // BenchmarkName(facts): what it is registered as
  Check check = Check::kPending;
  std::string problem = {};  // why it is skipped, or the wrong answer
};

// What the first call decides: kPassed, or kSkipped or kWrong with the line that says why.
struct FirstCall {
  Entry::Check check;
  std::string problem;
};

// Every benchmark registered, in order; entries stay where they are as more are added.
class Registry {
 public:
  // Throws std::logic_error for a name registered before: the library would run both under
  // one name.
  Entry& Add(BenchmarkFacts facts);
  const Entry* Find(std::string_view name) const;
  int Count(Entry::Check check) const;
  const std::deque<Entry>& Entries() const { return entries_; }

 private:
  std::deque<Entry> entries_;
  std::map<std::string, Entry*, std::less<>> byName_;
};
Registry& Registered();

// Time-stamp ticks per second of the monotonic clock, measured at start.
extern double gTicksPerSecond;
double MeasureTicksPerSecond();

// bytes_per_second and ticks_per_byte for a run that searched bytes per iteration.
void SetRates(benchmark::State& state, double bytesPerIteration);

// On the benchmark's first call, runs firstCall and says on standard error why it is skipped
// or what it answered wrong; on every call, true when it is to be timed, else SkipWithError
// has been called. Nothing of it is timed: the library starts its clock at the loop.
bool ReadyToTime(benchmark::State& state, Entry& entry,
                 const std::function<FirstCall()>& firstCall);

// What the calls of one benchmark share: nothing for most engines, whose call is made anew for
// every answer as the table holds it; for a PerNeedle engine the searcher made for the needle.
template <typename Call>
struct Prepared {
  explicit Prepared(const Search&) {}
  Call Caller() const { return Call{}; }
};
template <PerNeedleCall Call>
struct Prepared<Call> {
  explicit Prepared(const Search& search) : searcher(search) {}
  auto Caller() const {
    return [this](const Search& s) { return searcher(s); };
  }
  typename Call::Made searcher;
};

// The engine's answer in the mode, as the check and the timed loop both take it.
template <typename Call>
int64_t AnswerOf(const Prepared<Call>& prepared, const Search& search, Mode mode) {
  if (mode == Mode::kCount) {
    return CountMatches(search, prepared.Caller(),
                        [](auto result, const Search& s) { return AsOffset(result, s); });
  }
  return AsOffset(prepared.Caller()(search), search);
}
template <typename Call>
int64_t AnswerOf(const Search& search, Mode mode) {
  return AnswerOf<Call>(Prepared<Call>(search), search, mode);
}

// The facts the first call learns of a search: its needle, where it first matches under the
// engine's folding, and the bytes a call must read (up to the end of that match, or the whole
// text); then why the engine cannot take it, or what it answers wrong.
FirstCall Described(BenchmarkFacts& facts, const EngineTraits& traits, const Search& search,
                    Mode mode, const Answer& answer);

template <typename Call>
void TimeSearch(benchmark::State& state, const Search* search, Mode mode, double bytes) {
  // A searcher made per needle is made before the clock starts, and not timed.
  const Prepared<Call> prepared(*search);
  const CoreWatch watch;
  for (auto _ : state) {
    // The arguments are read anew on every call: none is hoisted out of the loop, nor is the
    // call itself, which a compiler may do with a pure library search.
    benchmark::DoNotOptimize(search);
    int64_t answer = AnswerOf<Call>(prepared, *search, mode);
    benchmark::DoNotOptimize(answer);
  }
  watch.Record(state);
  SetRates(state, bytes);
}

// A search made when its benchmark first runs; none when no needle of its kind could be drawn.
using SearchToMake = std::shared_ptr<Lazy<std::optional<Search>>>;

// Registers the engine on the search under the facts' name.
template <typename Call>
void RegisterSearch(BenchmarkFacts facts, const EngineTraits& traits, SearchToMake search,
                    Mode mode) {
  Entry& entry = Registered().Add(std::move(facts));
  benchmark::RegisterBenchmark(entry.name.c_str(), [&entry, traits, search,
                                                    mode](benchmark::State& state) {
    const bool ready = ReadyToTime(state, entry, [&] {
      if (!search->Get()) {
        return FirstCall{Entry::Check::kSkipped,
                         "no needle of its kind can be drawn from the text"};
      }
      return Described(entry.facts, traits, *search->Get(), mode,
                       [mode](const Search& probe) { return AnswerOf<Call>(probe, mode); });
    });
    if (!ready) return;
    TimeSearch<Call>(state, &*search->Get(), mode, *entry.facts.bytesPerCall);
    state.SetLabel(Label(entry.facts));
  })->UseRealTime();
}

// Every engine on every worst case, as Worst/<engine>/<case>.
void AddWorstBenchmarks();

// Which engines a family runs: the case-insensitive ones are ranked apart from the exact ones.
enum class EngineChoice { kEvery, kExact, kIgnoringCase };

// The chosen engines on every workload, as Corpus/<engine>/<corpus>/... or Text/<engine>/...
void AddCorpusBenchmarks(const std::vector<CorpusWorkload>& workloads, BenchmarkFamily family,
                         EngineChoice choice);

// memchr of an absent byte and a plain read on every text, as Roofline/<scan>/<corpus>/text:<n>.
void AddRooflineBenchmarks(const std::vector<CorpusText>& texts);

// The registered benchmarks the run reported, keyed by the run's name as the library wrote
// it, each with its facts: the JSON object the run's context hands to the scripts.
std::string BenchmarksJson(const std::map<std::string, std::string>& runNameByName);

}  // namespace compare
