/*
 * Keeps the registered benchmarks and decides, once for each, whether it may be timed. Add files a
 * registration under its unique name, ReadyToTime stores the verdict of the first call in it, and
 * Count and BenchmarksJson read the registrations afterwards.
 */
#include "compare/harness/registry.hpp"

#include <stdexcept>

#include "compare/harness/progress.hpp"

namespace compare {
namespace {

// Who gave the answer, for the lines on standard error.
std::string Subject(const BenchmarkFacts& facts) {
  // Facts without an engine are named by their case instead.
  return facts.engine.empty() ? "the plan's " + facts.caseName : facts.engine;
}

}  // namespace

Registration& Registry::Add(BenchmarkFacts facts) {
  // Built first, because facts is moved from below. The duplicate test also comes before any
  // change, so a throw leaves the registry as it was.
  std::string name = BenchmarkName(facts);
  if (byName_.count(name) != 0) throw std::logic_error("benchmark " + name + " registered twice");
  Registration& registration =
      registrations_.emplace_back(Registration{.facts = std::move(facts), .name = name});
  // The pointer stays valid because a deque doesn't move its elements when it grows at the end.
  byName_.emplace(std::move(name), &registration);
  return registration;
}

const Registration* Registry::Find(std::string_view name) const {
  const auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : found->second;
}

int Registry::Count(Registration::Check check) const {
  int count = 0;
  for (const Registration& registration : registrations_) {
    count += registration.check == check ? 1 : 0;
  }
  return count;
}

Registry& Registrations() {
  // Built on the first call, so it is ready whichever caller comes first.
  static Registry registry;
  return registry;
}

bool ReadyToTime(benchmark::State& state, Registration& registration,
                 const std::function<FirstCall()>& firstCall) {
  // Later calls skip this and reuse the stored verdict, so the message is printed once.
  if (registration.check == Registration::Check::kPending) {
    FirstCall decided = firstCall();
    registration.check = decided.check;
    registration.problem = std::move(decided.problem);
    if (registration.check == Registration::Check::kSkipped) {
      Say("skipped " + Subject(registration.facts) + " on " + registration.name + ": " +
                   registration.problem);
    } else if (registration.check == Registration::Check::kWrong) {
      Say("wrong answer from " + Subject(registration.facts) + " on " +
                   registration.name + ": " + registration.problem + "; not timed");
    }
  }
  // Runs on every call, since each new state needs its own SkipWithError.
  switch (registration.check) {
    case Registration::Check::kSkipped:
      state.SkipWithError(("skipped: " + registration.problem).c_str());
      return false;
    case Registration::Check::kWrong:
      state.SkipWithError(("wrong answer: " + registration.problem).c_str());
      return false;
    case Registration::Check::kPending:
    case Registration::Check::kPassed:
      break;
  }
  return true;
}

nlohmann::ordered_json BenchmarksJson(const std::map<std::string, std::string>& runNameByName) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const Registration& registration : Registrations().All()) {
    const auto run = runNameByName.find(registration.name);
    // Benchmarks without a run name are left out.
    if (run != runNameByName.end()) json[run->second] = FactsJson(registration.facts);
  }
  return json;
}

}  // namespace compare
