#include "compare/harness/benchmarks.hpp"

#include <string.h>  // memchr

#include <algorithm>
#include <chrono>

#include "compare/harness/roofline.hpp"
#include "compare/harness/roofline_rule.hpp"
#include "compare/workloads/worst_cases.hpp"

namespace compare {
namespace {

// kRead touches the whole text through ReadEveryByte; kMemchr gets as far by seeking a byte that
// is absent, so memchr cannot stop early.
enum class Scan { kRead, kMemchr };

// Reads in one batch of the read scan: enough that a call of the read costs nothing beside
// them, as a search inlined into its loop pays no call either, and few enough for the
// library's first runs of one iteration.
uint64_t ReadBatch(size_t length) { return std::max<uint64_t>(1, (uint64_t{1} << 16) / (length + 1)); }

// The scan of the text's first textLength bytes; memchr looks for a byte they lack, learnt in
// the first call.
void RegisterScan(BenchmarkFacts facts, const CorpusText& text, Scan scan) {
  Registration& registration = Registrations().Add(std::move(facts));
  const auto absent = std::make_shared<int>(-1);
  benchmark::RegisterBenchmark(registration.name.c_str(), [&registration, text, scan,
                                                           absent](benchmark::State& state) {
    const char* bytes = text.text->Get()->c_str();
    const size_t length = text.textLength;
    const bool ready = ReadyToTime(state, registration, [&] {
      if (scan == Scan::kRead) return FirstCall{Registration::Check::kPassed, ""};
      *absent = AbsentByte(bytes, length);
      if (*absent < 0) {
        return FirstCall{Registration::Check::kSkipped, "the text holds every byte value"};
      }
      registration.facts.needle = EscapedNeedle(std::string(1, static_cast<char>(*absent)));
      registration.facts.needleLength = 1;
      registration.facts.match = -1;
      return FirstCall{Registration::Check::kPassed, ""};
    });
    if (!ready) return;
    const CoreWatch watch;
    if (scan == Scan::kRead) {
      const uint64_t batch = ReadBatch(length);
      while (state.KeepRunningBatch(static_cast<benchmark::IterationCount>(batch))) {
        const char* read = bytes;
        benchmark::DoNotOptimize(read);
        unsigned char all = ReadEveryByte(read, length, batch);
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
    state.SetLabel(Label(registration.facts));
  })->UseRealTime();
}

}  // namespace

void LearnFacts(BenchmarkFacts& facts, const EngineTraits& traits, const Search& search,
                Mode mode) {
  const std::string_view text(search.text, search.textLength);
  // The capitalised pattern ends at its first zero byte, where a pattern holding one would be
  // described as a shorter one, or an empty one found at 0 that reads no byte; the engines that
  // fold stop at a zero byte and skip it, and its facts are the pattern's own.
  const bool holdsZero =
      std::string_view(search.pattern, search.patternLength).find('\0') != std::string_view::npos;
  const Folding folding = holdsZero ? Folding::kExact : traits.folding;
  const std::string_view sought = Sought(search, folding);
  const Occurrences found = mode == Mode::kCount ? ReferenceOccurrences(text, sought, folding)
                                                 : Occurrences{.count = 0, .last = -1};
  const int64_t first = ReferenceFind(text, sought, folding);
  facts.needle = EscapedNeedle(sought);
  facts.match = first;
  // A first search reads up to the end of its match, or the whole text when there is none; a
  // count reads the whole text.
  facts.bytesPerCall = mode == Mode::kCount || first < 0
                           ? static_cast<double>(search.textLength)
                           : static_cast<double>(first) + static_cast<double>(sought.size());
  facts.mustRead = MustRead(search.textLength, sought.size(),
                            mode == Mode::kCount ? found.last : first, mode);
}

FirstCall CheckEngine(const EngineTraits& traits, const Search& search, Mode mode,
                      const Answer& answer) {
  if (std::string reason = SkipReason(traits, search, mode); !reason.empty()) {
    return {Registration::Check::kSkipped, std::move(reason)};
  }
  if (std::string wrong = CheckAnswers(traits, mode, search, answer); !wrong.empty()) {
    return {Registration::Check::kWrong, std::move(wrong)};
  }
  return {Registration::Check::kPassed, ""};
}

void ReadBeside(const benchmark::State& state, const Search& search, Registration& registration) {
  const BenchmarkFacts& facts = registration.facts;
  if ((facts.family != BenchmarkFamily::kCorpus && facts.family != BenchmarkFamily::kText) ||
      !facts.mustRead) {
    return;
  }
  const auto length = static_cast<size_t>(*facts.mustRead);
  // A sixteenth of the search's calls, which costs a sixteenth of its time where the two run
  // alike, and at least a few microseconds of reads, which the clock's own cost does not blur.
  const uint64_t reads = std::max<uint64_t>(static_cast<uint64_t>(state.iterations()) / 16,
                                            1 + (uint64_t{1} << 16) / (length + 64));
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  unsigned char all = ReadEveryByte(search.text, length, reads);
  benchmark::DoNotOptimize(all);
  const double nanoseconds =
      std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
      static_cast<double>(reads);
  if (registration.readNanoseconds == 0 || nanoseconds < registration.readNanoseconds) {
    registration.readNanoseconds = nanoseconds;
  }
}

void AddWorstBenchmarks() {
  ForEachEngine([&](const auto& engine) {
    for (const WorstCase& worst : WorstCases()) {
      // The call is passed as a type, so every engine gets its own instantiation. The closure
      // below refers to worst, so the list from WorstCases() must outlive the run.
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

}  // namespace compare
