// What a run makes of its runs: the one rule that takes a benchmark's figures from its
// repetitions, the progress line's words, and the ranking at its end.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compare/harness/progress.hpp"
#include "compare/harness/ranking.hpp"
#include "compare/harness/repetitions.hpp"

namespace {

using compare::Repetition;

// Repetitions of the given real times, the processor time equal, each on an unshared core or
// on a shared one as shared says ('s' shared, '-' not, ' ' not known).
std::vector<Repetition> Times(const std::vector<double>& real, const std::string& shared = "") {
  std::vector<Repetition> repetitions;
  for (size_t i = 0; i < real.size(); ++i) {
    Repetition repetition = {.realNanoseconds = real[i],
                             .cpuNanoseconds = real[i],
                             .bytesPerSecond = 1e12 / real[i]};
    if (i < shared.size() && shared[i] != ' ') {
      repetition.coreShared = shared[i] == 's';
      repetition.coreShare = shared[i] == 's' ? 0.5 : 1.0;
    }
    repetitions.push_back(repetition);
  }
  return repetitions;
}

// The median of the kept repetitions, the mean of the middle two of an even count; those on a
// shared core left out while they are at most half, every one counted once they are more.
TEST(CompareRunTest, OneMedianOfTheKeptRepetitions) {
  struct Row {
    const char* what;
    std::vector<Repetition> repetitions;
    std::vector<size_t> kept;
    double median;
    bool sharedCore;
  };
  const Row rows[] = {
      {"one", Times({7}), {0}, 7, false},
      {"odd", Times({9, 1, 5}), {0, 1, 2}, 5, false},
      {"even: the middle two's mean", Times({4, 1, 3, 2}), {0, 1, 2, 3}, 2.5, false},
      {"two of five shared", Times({20, 10, 11, 21, 12}, "s--s-"), {1, 2, 4}, 11, false},
      {"half shared", Times({20, 10, 21, 12}, "s-s-"), {1, 3}, 11, false},
      {"three of five shared", Times({20, 10, 21, 22, 12}, "s-ss-"), {0, 1, 2, 3, 4}, 20, true},
      {"no gauge", Times({3, 1, 2}, "   "), {0, 1, 2}, 2, false},
  };
  for (const Row& row : rows) {
    const compare::Summary summary = compare::Summarize(row.repetitions);
    EXPECT_EQ(summary.kept, row.kept) << row.what;
    EXPECT_DOUBLE_EQ(summary.realNanoseconds, row.median) << row.what;
    EXPECT_EQ(summary.sharedCore, row.sharedCore) << row.what;
  }
  // The rate's median is that of the kept rates: for an even count, not the rate of the
  // median time.
  const compare::Summary even = compare::Summarize(Times({4, 1, 3, 2}));
  EXPECT_DOUBLE_EQ(*even.bytesPerSecond, (1e12 / 2 + 1e12 / 3) / 2);
}

// Flagged at the limits' edges: a coefficient of variation of 5% is not noisy, one above is;
// real time 2% above processor time is not descheduled, above is.
TEST(CompareRunTest, FlagsAtTheLimits) {
  struct Row {
    std::vector<double> real;
    double cpuShare;
    std::vector<std::string> flags;
  };
  // 100 +- d: the sample deviation of {100 - d, 100 + d} is d * sqrt(2).
  const double fivePercent = 5 / std::sqrt(2.0);
  const Row rows[] = {
      {{100 - fivePercent, 100 + fivePercent}, 1, {}},
      {{100 - fivePercent * 1.01, 100 + fivePercent * 1.01}, 1, {"noisy"}},
      {{100, 100}, 1 / 1.0199, {}},
      {{100, 100}, 1 / 1.0201, {"descheduled"}},
  };
  for (const Row& row : rows) {
    std::vector<Repetition> repetitions = Times(row.real);
    for (Repetition& repetition : repetitions) repetition.cpuNanoseconds *= row.cpuShare;
    EXPECT_EQ(compare::Summarize(repetitions).Flags(), row.flags)
        << row.real[0] << ", processor share " << row.cpuShare;
  }
  EXPECT_EQ(compare::Summarize(Times({10, 10.1, 10.2}, "sss")).Flags(),
            std::vector<std::string>{"shared core"});
}

TEST(CompareRunTest, TheProgressLineSaysDoneLeftAndTimes) {
  struct Row {
    size_t done;
    size_t total;
    double elapsed;
    const char* line;
  };
  const Row rows[] = {
      {0, 450, 0.2, "searchbench-compare: 0 runs done, 450 left; 0 s, the time left not yet known"},
      {150, 450, 40, "searchbench-compare: 150 runs done, 300 left; 40 s, about 1 min 20 s left"},
      {2000, 2250, 3599.6, "searchbench-compare: 2000 runs done, 250 left; 1 h 0 min, about 7 min "
                           "30 s left"},
      {451, 450, 61, "searchbench-compare: 451 runs done, 0 left; 1 min 1 s, about 0 s left"},
      {1, 3, 2, "searchbench-compare: 1 run done, 2 left; 2 s, about 4 s left"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(compare::ProgressLine::Text(row.done, row.total, row.elapsed), row.line);
  }
}

compare::RankedRun RunOf(const char* engine, const char* corpus, compare::Kind kind, size_t m,
                       double gigabytes, bool flagged = false) {
  const bool ours = std::string(engine) == "finstr" || std::string(engine) == "InstrCi1";
  const bool ignoresCase = std::string(engine) == "InstrCi1" || std::string(engine) == "strcasestr";
  const double bytes = 1 << 20;
  return {.facts = {.family = compare::BenchmarkFamily::kText,
                    .engine = engine,
                    .corpus = corpus,
                    .mode = compare::Mode::kFirst,
                    .kind = kind,
                    .userNeedle = kind == compare::Kind::kUser ? 1 : 0,
                    .needleLength = m,
                    .textLength = 1 << 20,
                    .needle = std::string(std::min<size_t>(m, 32), 'n'),
                    .match = 77},
          .ours = ours,
          .ignoresCase = ignoresCase,
          .nanoseconds = bytes / gigabytes,
          .bytesPerSecond = gigabytes * 1e9,
          .flagged = flagged};
}

// Per workload, time per byte over the fastest of its set; per group, the geometric mean over
// the workloads each engine ran; the engines that ignore case ranked apart; the user's needle
// by its whole name with every engine's time.
TEST(CompareRunTest, TheRankingAndItsScreen) {
  using compare::Kind;
  const std::string needle = "a needle of the user's, forty bytes long";
  const std::vector<compare::RankedRun> runs = {
      RunOf("vector", "english", Kind::kRare, 16, 100),
      RunOf("memmem", "english", Kind::kRare, 16, 20),
      RunOf("finstr", "english", Kind::kRare, 16, 5, true),
      RunOf("InstrCi1", "english", Kind::kRare, 16, 4),
      RunOf("strcasestr", "english", Kind::kRare, 16, 2),
      RunOf("vector", "dna", Kind::kRare, 16, 50),
      RunOf("memmem", "dna", Kind::kRare, 16, 25),
      RunOf("InstrCi1", "dna", Kind::kRare, 16, 1),
      RunOf("strcasestr", "dna", Kind::kRare, 16, 2),
      RunOf("memmem", "english", Kind::kRare, 1, 40),
      RunOf("vector", "english", Kind::kRare, 1, 30),
      RunOf("vector", "english", Kind::kUser, needle.size(), 10),
      RunOf("finstr", "english", Kind::kUser, needle.size(), 20),
  };
  const compare::Ranking ranking = compare::Rank(runs, {{1, needle}});
  ASSERT_EQ(ranking.groups.size(), 2u);
  const compare::RankedGroup& one = ranking.groups[0];
  EXPECT_EQ(one.shortest, 1u);
  EXPECT_EQ(one.exact.front().engine, "memmem");
  const compare::RankedGroup& sixteen = ranking.groups[1];
  EXPECT_EQ(sixteen.workloads, 2u);
  ASSERT_EQ(sixteen.exact.size(), 3u);
  EXPECT_EQ(sixteen.exact[0].engine, "vector");
  EXPECT_DOUBLE_EQ(sixteen.exact[0].timesSlower, 1);
  EXPECT_NEAR(sixteen.exact[0].bytesPerSecond, std::sqrt(100.0 * 50) * 1e9, 1e3);
  EXPECT_EQ(sixteen.exact[1].engine, "memmem");
  EXPECT_NEAR(sixteen.exact[1].timesSlower, std::sqrt(5.0 * 2), 1e-9);
  EXPECT_EQ(sixteen.exact[2].engine, "finstr");
  EXPECT_EQ(sixteen.exact[2].workloads, 1u);
  EXPECT_TRUE(sixteen.exact[2].flagged);
  ASSERT_EQ(sixteen.ignoringCase.size(), 2u);
  // InstrCi1 is the fastest of its set on english (4 against 2), strcasestr on dna (2 against
  // 1): both at the geometric mean of 1 and 2 over the fastest, a tie kept in table order.
  EXPECT_DOUBLE_EQ(sixteen.ignoringCase[1].timesSlower, 1);
  ASSERT_EQ(ranking.needles.size(), 1u);
  EXPECT_EQ(ranking.needles[0].needle, needle);
  EXPECT_EQ(ranking.needles[0].times[0].engine, "finstr");

  const std::string screen = compare::RankingScreen(
      ranking, {"finstr", "memmem", "vector", "InstrCi1", "strcasestr"}, "my", 1 << 20);
  for (const std::string& piece :
       {std::string("Which search for my (1,048,576 bytes)?"), std::string("finstr*\n"),
        std::string("first rare 16"), std::string("70.7"), std::string("\xc3\x97" "3.16"),
        std::string("\xc3\x97" "20.0\xe2\x80\xa1"), std::string("| "),
        "user1 \"" + needle + "\" (40 bytes; first at byte 77)",
        std::string("first finstr* 52.4 \xc2\xb5s, vector 105 \xc2\xb5s")}) {
    EXPECT_NE(screen.find(piece), std::string::npos) << piece << " in\n" << screen;
  }
}

}  // namespace
