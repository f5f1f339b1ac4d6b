// Every engine of the comparison against the C library's memmem on random texts, and the answer
// check against engines that guess instead of searching.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/engines/engines.hpp"
#include "compare/harness/answer_check.hpp"
#include "compare/harness/benchmarks.hpp"
#include "tests/support/random_inputs.hpp"

namespace {

using compare::Answer;
using compare::EngineTraits;
using compare::Mode;
using compare::Search;

// A search over strings kept alive by the caller; the capitalised pattern has its first byte
// in upper case, as the workloads make it.
Search SearchOf(const std::string& text, const std::string& pattern, std::string& capital) {
  // The search points into all three strings, which must outlive it.
  capital = pattern;
  if (!capital.empty() && capital[0] >= 'a' && capital[0] <= 'z') capital[0] -= 'a' - 'A';
  return {.text = text.c_str(),
          .textLength = text.size(),
          .pattern = pattern.c_str(),
          .patternLength = pattern.size(),
          .capitalPattern = capital.c_str()};
}

// Random texts of small alphabets, patterns cut from them or made up, both modes: each engine's
// answer, as the timed loop takes it, is what memmem makes of it.
TEST(CompareAnswerTest, EveryEngineAgreesWithMemmemOnRandomInputs) {
  RandomInputs random(2026);
  for (int round = 0; round < 400; ++round) {
    // Zeros in some of them: the engines that stop at one skip those texts, the others not.
    const Alphabet& alphabet = kAlphabets[round % std::size(kAlphabets)];
    const SearchCase drawn = random.Case(alphabet.bytes, random.Below(300), round % 3 != 0, 12);
    std::string capital;
    const Search search = SearchOf(drawn.text, drawn.pattern, capital);
    for (const Mode mode : {Mode::kFirst, Mode::kCount}) {
      compare::ForEachEngine([&](const auto& engine) {
        const EngineTraits& traits = engine.facts.traits;
        // An empty pattern has no count; a skipped search has no answer to check.
        if (drawn.pattern.empty() && mode == Mode::kCount) return;
        if (!compare::SkipReason(traits, search, mode).empty()) return;
        const int64_t got = compare::AnswerOf<decltype(engine.call)>(search, mode);
        ASSERT_EQ(got, compare::ExpectedAnswer(traits, mode, search))
            << engine.facts.name << (mode == Mode::kCount ? " counting " : " finding ") << '"'
            << drawn.pattern << "\" in \"" << drawn.text << "\" of " << alphabet.name;
      });
    }
  }
}

// What the checked engines pass, on a text whose one match sits at its end, as the old
// workloads all had it.
TEST(CompareAnswerTest, EveryEnginePassesTheCheck) {
  const std::string text =
      std::string(3000, 'x') + "The quick brown fox" + std::string(1000, 'y') + "brown fox";
  const std::string pattern = "brown fox";
  std::string capital;
  const Search search = SearchOf(text, pattern, capital);
  compare::ForEachEngine([&](const auto& engine) {
    const EngineTraits& traits = engine.facts.traits;
    for (const Mode mode : {Mode::kFirst, Mode::kCount}) {
      if (!compare::SkipReason(traits, search, mode).empty()) continue;
      const Answer answer = [mode](const Search& probe) {
        return compare::AnswerOf<decltype(engine.call)>(probe, mode);
      };
      EXPECT_EQ(compare::CheckAnswers(traits, mode, search, answer), "") << engine.facts.name;
    }
  });
}

// Engines that never read the text, or stop short of the job, each right on the text it is
// timed on, where its one match is at the end: the check must catch every one.
TEST(CompareAnswerTest, CheatsAreCaught) {
  const std::string text = std::string(5000, 'a') + "needle";
  const std::string pattern = "needle";
  std::string capital;
  const Search search = SearchOf(text, pattern, capital);
  struct Cheat {
    const char* name;
    Mode mode;
    Answer answer;
  };
  const int64_t atEnd = static_cast<int64_t>(text.size()) - 6;
  const Cheat cheats[] = {
      {"text + n - m, unread", Mode::kFirst,
       [](const Search& s) { return static_cast<int64_t>(s.textLength - s.patternLength); }},
      {"the offset it was timed on", Mode::kFirst, [atEnd](const Search&) { return atEnd; }},
      {"the last occurrence, not the first", Mode::kFirst,
       [](const Search& s) {
         const std::string_view text(s.text, s.textLength);
         const size_t at = text.rfind(std::string_view(s.pattern, s.patternLength));
         return at == std::string_view::npos ? int64_t{-1} : static_cast<int64_t>(at);
       }},
      {"the first byte only", Mode::kFirst,
       [](const Search& s) {
         const size_t at = std::string_view(s.text, s.textLength).find(s.pattern[0]);
         return at == std::string_view::npos ? int64_t{-1} : static_cast<int64_t>(at);
       }},
      {"one match counted, whatever the text", Mode::kCount,
       [](const Search&) { return int64_t{1}; }},
  };
  const EngineTraits exact;
  for (const Cheat& cheat : cheats) {
    // Right where it is timed, so only the other texts of the check can tell.
    ASSERT_EQ(cheat.answer(search), compare::ExpectedAnswer(exact, cheat.mode, search))
        << cheat.name;
    EXPECT_NE(compare::CheckAnswers(exact, cheat.mode, search, cheat.answer), "") << cheat.name;
  }
}

// An engine of 32-bit lengths and offsets is not given a text longer than they hold, which it
// would take for a shorter one.
TEST(CompareAnswerTest, ThirtyTwoBitEnginesSkipLongerTexts) {
  const std::string pattern = "needle";
  std::string capital;
  Search search = SearchOf(pattern, pattern, capital);
  compare::ForEachEngine([&](const auto& engine) {
    const EngineTraits& traits = engine.facts.traits;
    if (traits.maximumText == SIZE_MAX) return;
    // Only its length is read: one past the signed or unsigned 32-bit limit of the engine.
    search.textLength = traits.maximumText + 1;
    EXPECT_NE(compare::SkipReason(traits, search, Mode::kFirst).find("32 bits"), std::string::npos)
        << engine.facts.name;
  });
}

// A count never follows an engine past the end of its text: a match said to end beyond it gives
// a count that no text has, which the check then reports.
TEST(CompareAnswerTest, ACountStopsAtAMatchPastTheText) {
  const std::string text = "abcabc";
  const std::string pattern = "abc";
  std::string capital;
  const Search search = SearchOf(text, pattern, capital);
  const auto pastTheEnd = [](const Search& s) { return static_cast<int64_t>(s.textLength); };
  const auto asOffset = [](int64_t offset, const Search&) { return offset; };
  EXPECT_LT(compare::CountMatches(search, pastTheEnd, asOffset), 0);
}

// An engine that folds case stops at a zero byte, so it skips a pattern holding one; the facts
// of its benchmark still describe that pattern, not the empty one its capitalised copy reads as,
// whose rate of no bytes read the scripts refuse.
TEST(CompareAnswerTest, ASkippedPatternWithAZeroByteIsDescribedWhole) {
  const std::string text("xyz\0abc\0", 8);
  const std::string pattern("\0abc", 4);
  const std::string capital("\0Abc", 4);
  const Search search = {.text = text.c_str(),
                         .textLength = text.size(),
                         .pattern = pattern.c_str(),
                         .patternLength = pattern.size(),
                         .capitalPattern = capital.c_str()};
  const EngineTraits folding = {.zeroTerminated = true, .folding = compare::Folding::kAsciiCase};
  compare::BenchmarkFacts facts{.family = compare::BenchmarkFamily::kWorst};
  compare::LearnFacts(facts, folding, search, Mode::kFirst);
  EXPECT_EQ(compare::CheckEngine(folding, search, Mode::kFirst,
                                 [](const Search&) { return int64_t{-1}; })
                .check,
            compare::Registration::Check::kSkipped);
  EXPECT_EQ(facts.match, 3);
  EXPECT_EQ(facts.bytesPerCall, 7.0);
  EXPECT_EQ(facts.needle, "\\x00abc");
}

// A benchmark whose engine cheats is not timed and is counted, and so is one whose engine cannot
// take its search; the honest one beside them is timed and labelled with its needle and match.
class RecordedRuns : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) byName[run.run_name.function_name] = run;
  }
  std::map<std::string, Run> byName;
};

// Runs the registered benchmarks the filter selects, each for a moment, into runs; returns how
// many it ran.
size_t RunBriefly(const char* filter, RecordedRuns& runs) {
  int argc = 2;
  char program[] = "compare_answer_test";
  char minTime[] = "--benchmark_min_time=0.001";
  char* argv[] = {program, minTime, nullptr};
  benchmark::Initialize(&argc, argv);
  return benchmark::RunSpecifiedBenchmarks(&runs, filter);
}

TEST(CompareAnswerTest, TheFirstCallChecksAndSkips) {
  const std::string text = std::string(5000, 'a') + "needle";
  const std::string pattern = "needle";
  std::string capital;
  const Search search = SearchOf(text, pattern, capital);
  const auto honest = [](const Search& s) {
    return static_cast<int64_t>(std::string_view(s.text, s.textLength).find(s.pattern));
  };
  const auto atTheEnd = [](const Search& s) {
    return static_cast<int64_t>(s.textLength - s.patternLength);
  };
  const auto facts = [](const char* engine) {
    return compare::BenchmarkFacts{.family = compare::BenchmarkFamily::kWorst,
                                   .engine = engine,
                                   .caseName = "first_call",
                                   .mode = Mode::kFirst};
  };
  const auto made = std::make_shared<compare::Lazy<std::optional<Search>>>(
      [search] { return std::optional(search); });
  compare::gTicksPerSecond = 1e9;
  compare::RegisterSearch<decltype(honest)>(facts("honest"), {}, made, Mode::kFirst);
  compare::RegisterSearch<decltype(atTheEnd)>(facts("cheat"), {}, made, Mode::kFirst);
  compare::RegisterSearch<decltype(honest)>(facts("picky"), {.minimumPattern = 100}, made,
                                            Mode::kFirst);
  RecordedRuns runs;
  ASSERT_EQ(RunBriefly("^Worst/[a-z]+/first_call/", runs), 3u);

  const auto& honestRun = runs.byName.at("Worst/honest/first_call");
  EXPECT_FALSE(honestRun.error_occurred);
  EXPECT_EQ(honestRun.report_label, "needle \"needle\" first match at 5000");
  const auto& cheatRun = runs.byName.at("Worst/cheat/first_call");
  EXPECT_TRUE(cheatRun.error_occurred);
  EXPECT_EQ(cheatRun.error_message.rfind("wrong answer: ", 0), 0u) << cheatRun.error_message;
  const auto& pickyRun = runs.byName.at("Worst/picky/first_call");
  EXPECT_TRUE(pickyRun.error_occurred);
  EXPECT_EQ(pickyRun.error_message, "skipped: it needs a pattern of at least 100 bytes");
  EXPECT_EQ(compare::Registrations().Count(compare::Registration::Check::kWrong), 1);
  EXPECT_EQ(compare::Registrations().Count(compare::Registration::Check::kSkipped), 1);
  benchmark::ClearRegisteredBenchmarks();
}

// A searcher made per needle is made for the check and once per run of the benchmark, never
// inside the timed loop, whose calls it answers: its making is not what the figure times.
struct CountedSearcher {
  static inline int made = 0;
  static inline int64_t searched = 0;
  explicit CountedSearcher(const Search&) { ++made; }
  int64_t operator()(const Search& s) const {
    ++searched;
    return static_cast<int64_t>(std::string_view(s.text, s.textLength).find(s.pattern));
  }
};

TEST(CompareAnswerTest, APerNeedleSearcherIsMadeOutsideTheTimedLoop) {
  const std::string text = std::string(100, 'a') + "needle";
  const std::string pattern = "needle";
  std::string capital;
  const Search search = SearchOf(text, pattern, capital);
  const auto made = std::make_shared<compare::Lazy<std::optional<Search>>>(
      [search] { return std::optional(search); });
  compare::gTicksPerSecond = 1e9;
  compare::RegisterSearch<compare::PerNeedle<CountedSearcher>>(
      {.family = compare::BenchmarkFamily::kWorst,
       .engine = "counted",
       .caseName = "per_needle",
       .mode = Mode::kFirst},
      {}, made, Mode::kFirst);
  RecordedRuns runs;
  ASSERT_EQ(RunBriefly("^Worst/counted/per_needle", runs), 1u);
  const auto& run = runs.byName.at("Worst/counted/per_needle");
  EXPECT_FALSE(run.error_occurred) << run.error_message;
  // Every call of the timed loop searched, and far fewer searchers were made than calls.
  EXPECT_GE(CountedSearcher::searched, run.iterations);
  EXPECT_LT(CountedSearcher::made * 100, run.iterations) << CountedSearcher::made << " made";
  benchmark::ClearRegisteredBenchmarks();
}

}  // namespace
