#include "compare/harness/benchmarks.hpp"

#include <string.h>  // memchr

#include <chrono>
#include <stdexcept>
#include <thread>

#include "compare/harness/json.hpp"
#include "compare/harness/roofline.hpp"
#include "compare/workloads/worst_cases.hpp"
#include "platform/cpu.hpp"

namespace compare {
namespace {

// Who gave the answer, for the lines on standard error.
std::string Subject(const BenchmarkFacts& facts) {
  return facts.engine.empty() ? "the plan's " + facts.caseName : facts.engine;
}

enum class Scan { kRead, kMemchr };

// absent: a byte the text lacks, which memchr looks for; -1 when it holds every one.
// The scan of the text's first textLength bytes; memchr looks for a byte they lack, found on the
// first call.
void RegisterScan(BenchmarkFacts facts, const CorpusText& text, Scan scan) {
  Entry& entry = Registered().Add(std::move(facts));
  const auto absent = std::make_shared<int>(-1);
  benchmark::RegisterBenchmark(entry.name.c_str(), [&entry, text, scan,
                                                    absent](benchmark::State& state) {
    const char* bytes = text.text->Get()->c_str();
    const size_t length = text.textLength;
    const bool ready = ReadyToTime(state, entry, [&] {
      if (scan == Scan::kRead) return FirstCall{Entry::Check::kPassed, ""};
      *absent = AbsentByte(bytes, length);
      if (*absent < 0) return FirstCall{Entry::Check::kSkipped, "the text holds every byte value"};
      entry.facts.needle = EscapedNeedle(std::string(1, static_cast<char>(*absent)));
      entry.facts.needleLength = 1;
      entry.facts.match = -1;
      return FirstCall{Entry::Check::kPassed, ""};
    });
    if (!ready) return;
    const CoreWatch watch;
    if (scan == Scan::kRead) {
      for (auto _ : state) {
        const char* read = bytes;
        benchmark::DoNotOptimize(read);
        unsigned char all = ReadEveryByte(read, length);
        benchmark::DoNotOptimize(all);
      }
    } else {
      const int sought = *absent;
      for (auto _ : state) {
        const char* read = bytes;
        benchmark::DoNotOptimize(read);
        const void* found = memchr(read, sought, length);
        benchmark::DoNotOptimize(found);
      }
    }
    watch.Record(state);
    SetRates(state, static_cast<double>(length));
    state.SetLabel(Label(entry.facts));
  })->UseRealTime();
}

}  // namespace

Entry& Registry::Add(BenchmarkFacts facts) {
  std::string name = BenchmarkName(facts);
  if (byName_.count(name) != 0) throw std::logic_error("benchmark " + name + " registered twice");
  Entry& entry = entries_.emplace_back(Entry{.facts = std::move(facts), .name = name});
  byName_.emplace(std::move(name), &entry);
  return entry;
}

const Entry* Registry::Find(std::string_view name) const {
  const auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : found->second;
}

int Registry::Count(Entry::Check check) const {
  int count = 0;
  for (const Entry& entry : entries_) count += entry.check == check ? 1 : 0;
  return count;
}

Registry& Registered() {
  static Registry registry;
  return registry;
}

double gTicksPerSecond = 0;

// The ticks of 200 ms of the monotonic clock. Each end reads the clock and then the counter
// back to back; their distance, well under a microsecond, is a few parts per million of the span.
double MeasureTicksPerSecond() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point startTime = Clock::now();
  const uint64_t startTicks = platform::SerializedTimeStamp();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Clock::time_point endTime = Clock::now();
  const uint64_t endTicks = platform::SerializedTimeStamp();
  return static_cast<double>(endTicks - startTicks) /
         std::chrono::duration<double>(endTime - startTime).count();
}

void SetRates(benchmark::State& state, double bytesPerIteration) {
  const double bytes = static_cast<double>(state.iterations()) * bytesPerIteration;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  // A rate of bytes / ticksPerSecond per second, inverted: seconds * ticksPerSecond / bytes.
  state.counters["ticks_per_byte"] = benchmark::Counter(
      bytes / gTicksPerSecond, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

bool ReadyToTime(benchmark::State& state, Entry& entry,
                 const std::function<FirstCall()>& firstCall) {
  if (entry.check == Entry::Check::kPending) {
    FirstCall decided = firstCall();
    entry.check = decided.check;
    entry.problem = std::move(decided.problem);
    if (entry.check == Entry::Check::kSkipped) {
      std::fprintf(stderr, "searchbench-compare: skipped %s on %s: %s\n",
                   Subject(entry.facts).c_str(), entry.name.c_str(), entry.problem.c_str());
    } else if (entry.check == Entry::Check::kWrong) {
      std::fprintf(stderr, "searchbench-compare: wrong answer from %s on %s: %s; not timed\n",
                   Subject(entry.facts).c_str(), entry.name.c_str(), entry.problem.c_str());
    }
  }
  switch (entry.check) {
    case Entry::Check::kSkipped:
      state.SkipWithError(("skipped: " + entry.problem).c_str());
      return false;
    case Entry::Check::kWrong:
      state.SkipWithError(("wrong answer: " + entry.problem).c_str());
      return false;
    case Entry::Check::kPending:
    case Entry::Check::kPassed:
      break;
  }
  return true;
}

FirstCall Described(BenchmarkFacts& facts, const EngineTraits& traits, const Search& search,
                    Mode mode, const Answer& answer) {
  const std::string_view text(search.text, search.textLength);
  // The capitalised pattern ends at its first zero byte, where a pattern holding one would be
  // described as a shorter one, or an empty one found at 0 that reads no byte; the engines that
  // fold stop at a zero byte and skip it, and its facts are the pattern's own.
  const bool holdsZero =
      std::string_view(search.pattern, search.patternLength).find('\0') != std::string_view::npos;
  const Folding folding = holdsZero ? Folding::kExact : traits.folding;
  const std::string_view sought = Sought(search, folding);
  const int64_t found = ReferenceFind(text, sought, folding);
  facts.needle = EscapedNeedle(sought);
  facts.match = found;
  // A first search reads up to the end of its match, or the whole text when there is none; a
  // count reads the whole text.
  facts.bytesPerCall = mode == Mode::kCount || found < 0
                           ? static_cast<double>(search.textLength)
                           : static_cast<double>(found) + static_cast<double>(sought.size());
  if (std::string reason = SkipReason(traits, search, mode); !reason.empty()) {
    return {Entry::Check::kSkipped, std::move(reason)};
  }
  if (std::string wrong = CheckAnswers(traits, mode, search, answer); !wrong.empty()) {
    return {Entry::Check::kWrong, std::move(wrong)};
  }
  return {Entry::Check::kPassed, ""};
}

void AddWorstBenchmarks() {
  ForEachEngine([&](const auto& engine) {
    for (const WorstCase& worst : WorstCases()) {
      RegisterSearch<decltype(engine.call)>({.family = BenchmarkFamily::kWorst,
                                             .engine = engine.facts.name,
                                             .caseName = worst.name,
                                             .mode = Mode::kFirst,
                                             .needleLength = worst.search.patternLength,
                                             .textLength = worst.search.textLength},
                                            engine.facts.traits,
                                            std::make_shared<Lazy<std::optional<Search>>>(
                                                [&worst] { return std::optional(worst.search); }),
                                            Mode::kFirst);
    }
  });
}

void AddCorpusBenchmarks(const std::vector<CorpusWorkload>& workloads, BenchmarkFamily family,
                         EngineChoice choice) {
  for (const CorpusWorkload& workload : workloads) {
    ForEachEngine([&](const auto& engine) {
      if (choice != EngineChoice::kEvery &&
          engine.facts.IgnoresCase() != (choice == EngineChoice::kIgnoringCase)) {
        return;
      }
      RegisterSearch<decltype(engine.call)>({.family = family,
                                             .engine = engine.facts.name,
                                             .corpus = workload.corpus,
                                             .mode = workload.mode,
                                             .kind = workload.kind,
                                             .userNeedle = workload.userNeedle,
                                             .placement = workload.placement,
                                             .needleLength = workload.needleLength,
                                             .textLength = workload.textLength},
                                            engine.facts.traits, workload.search, workload.mode);
    });
  }
}

void AddRooflineBenchmarks(const std::vector<CorpusText>& texts) {
  for (const CorpusText& text : texts) {
    const BenchmarkFacts scan = {.family = BenchmarkFamily::kRoofline,
                                 .corpus = text.corpus,
                                 .textLength = text.textLength,
                                 .bytesPerCall = static_cast<double>(text.textLength)};
    BenchmarkFacts read = scan;
    read.engine = "read";
    RegisterScan(std::move(read), text, Scan::kRead);
    BenchmarkFacts memchrFacts = scan;
    memchrFacts.engine = "memchr";
    RegisterScan(std::move(memchrFacts), text, Scan::kMemchr);
  }
}

std::string BenchmarksJson(const std::map<std::string, std::string>& runNameByName) {
  std::string json = "{";
  for (const Entry& entry : Registered().Entries()) {
    const auto run = runNameByName.find(entry.name);
    if (run == runNameByName.end()) continue;
    if (json.size() > 1) json += ", ";
    json += JsonString(run->second) + ": " + FactsJson(entry.facts);
  }
  return json + "}";
}

}  // namespace compare
