// Turning workloads into benchmarks: every engine on every worst case, on every corpus or user
// workload, and the scans of their texts. Every benchmark is registered and the library applies
// the filter; each learns its facts and checks its engine's answer in its first call.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "compare/engines/engines.hpp"
#include "compare/harness/answer_check.hpp"
#include "compare/harness/core_watch.hpp"
#include "compare/harness/counters.hpp"
#include "compare/harness/facts.hpp"
#include "compare/harness/registry.hpp"
#include "compare/workloads/workloads.hpp"

namespace compare {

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

// What the first call learns of a search: its needle, where it first matches under the engine's
// folding, the bytes a call counts (up to the end of that match, or the whole text) and the
// bytes it must read.
void LearnFacts(BenchmarkFacts& facts, const EngineTraits& traits, const Search& search,
                Mode mode);

// Whether the engine can take the search, and whether it answers right.
FirstCall CheckEngine(const EngineTraits& traits, const Search& search, Mode mode,
                      const Answer& answer);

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

// After a search's timed loop of iterations, a plain read of the bytes it must read, from the
// start of its text: the fastest yet is kept in readNanoseconds, for the roofline rule.
void ReadBeside(const benchmark::State& state, const Search& search, Registration& registration);

// A search made when its benchmark first runs; none when no needle of its kind could be drawn.
using SearchToMake = std::shared_ptr<Lazy<std::optional<Search>>>;

// Registers the engine on the search under the facts' name.
template <typename Call>
void RegisterSearch(BenchmarkFacts facts, const EngineTraits& traits, SearchToMake search,
                    Mode mode) {
  Registration& registration = Registrations().Add(std::move(facts));
  benchmark::RegisterBenchmark(registration.name.c_str(), [&registration, traits, search,
                                                           mode](benchmark::State& state) {
    const bool ready = ReadyToTime(state, registration, [&] {
      if (!search->Get()) {
        return FirstCall{Registration::Check::kSkipped,
                         "no needle of its kind can be drawn from the text"};
      }
      LearnFacts(registration.facts, traits, *search->Get(), mode);
      return CheckEngine(traits, *search->Get(), mode,
                         [mode](const Search& probe) { return AnswerOf<Call>(probe, mode); });
    });
    if (!ready) return;
    TimeSearch<Call>(state, &*search->Get(), mode, *registration.facts.bytesPerCall);
    ReadBeside(state, *search->Get(), registration);
    state.SetLabel(Label(registration.facts));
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

}  // namespace compare
