// Every benchmark the program registers, with its facts and what its first call found: each
// checks its engine's answer in its first call, before anything is timed, and one that is
// skipped or answers wrong ends every call in SkipWithError, so that the library reports it in
// place of a figure and the program counts it.
#pragma once

#include <benchmark/benchmark.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compare/harness/facts.hpp"
#include "compare/harness/repetitions.hpp"

namespace compare {

// One registered benchmark and what its first call found.
struct Registration {
  enum class Check { kPending, kPassed, kSkipped, kWrong };
  BenchmarkFacts facts;
  std::string name;  // BenchmarkName(facts): what it is registered as
  Check check = Check::kPending;
  std::string problem = {};  // why it is skipped, or the wrong answer
  // The fastest plain read of the bytes it must read, timed beside it (a Corpus or Text
  // search's), in nanoseconds; 0 until one is.
  double readNanoseconds = 0;
};

// What the first call decides: kPassed, or kSkipped or kWrong with the line that says why.
struct FirstCall {
  Registration::Check check;
  std::string problem;
};

// Every benchmark registered, in order; registrations stay where they are as more are added.
class Registry {
 public:
  // Throws std::logic_error for a name registered before: the library would run both under
  // one name.
  Registration& Add(BenchmarkFacts facts);
  const Registration* Find(std::string_view name) const;
  int Count(Registration::Check check) const;
  const std::deque<Registration>& All() const { return registrations_; }

 private:
  std::deque<Registration> registrations_;
  std::map<std::string, Registration*, std::less<>> byName_;
};
// The program's one registry.
Registry& Registrations();

// On the benchmark's first call, runs firstCall and says on standard error why it is skipped
// or what it answered wrong; on every call, true when it is to be timed, else SkipWithError
// has been called. Nothing of it is timed: the library starts its clock at the loop.
bool ReadyToTime(benchmark::State& state, Registration& registration,
                 const std::function<FirstCall()>& firstCall);

// Calls visit(registration, runName, summary) for each Corpus and Text search that was timed, in
// the order registered: summaries and runNames as the run's reporter gives them.
template <typename Visit>
void ForEachTimedSearch(const std::map<std::string, Summary>& summaries,
                        const std::map<std::string, std::string>& runNames, Visit visit) {
  for (const Registration& registration : Registrations().All()) {
    const BenchmarkFacts& facts = registration.facts;
    if (facts.family != BenchmarkFamily::kCorpus && facts.family != BenchmarkFamily::kText) {
      continue;
    }
    const auto run = runNames.find(registration.name);
    if (run == runNames.end()) continue;
    const auto summary = summaries.find(run->second);
    if (summary == summaries.end() || !facts.bytesPerCall) continue;
    visit(registration, run->second, summary->second);
  }
}

// The registered benchmarks the run reported, keyed by the run's name as the library wrote
// it, each with its facts: the JSON object the run's context hands to the scripts.
nlohmann::ordered_json BenchmarksJson(const std::map<std::string, std::string>& runNameByName);

}  // namespace compare
