// The rule that reads a shared core from the gauge, on readings of real runs and at its limit,
// and the line it writes.
//
// The readings are those of runs of `bench/warnings.py` with SEARCHBENCH_SHOW_GAUGE=1, pinned
// to CPU 13 of a KVM guest on an AMD EPYC, family 26, model 2 (GCC 12 build), before and after
// each pass in turn: throughput loop ticks, latency loop ticks.
#include "driver/shared_core.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using shared_core::Readings;
using shared_core::Verdict;

constexpr int64_t kEpyc = 3180;

// Sixteen readings as the gauge's line shows them: pass 1 before, pass 1 after, pass 2 ...
struct GaugeRun {
  shared_core::Reading inOrder[2 * shared_core::kPasses];

  Readings AsReadings() const {
    Readings readings = {};
    for (int pass = 0; pass < shared_core::kPasses; ++pass) {
      readings.before[pass] = inOrder[2 * pass];
      readings.after[pass] = inOrder[2 * pass + 1];
    }
    return readings;
  }
};

// Idle runs 11 and 7 of the new program, unshared throughout; the second has readings of the
// lower cluster (0.29) that some unshared stretches give.
constexpr GaugeRun kQuiet = {{{4134, 12974},
                              {4030, 12766},
                              {4056, 12766},
                              {4082, 12818},
                              {4082, 12818},
                              {4056, 12792},
                              {4082, 12792},
                              {4082, 12792},
                              {4056, 12766},
                              {4082, 12870},
                              {4082, 12870},
                              {4030, 12662},
                              {4030, 12662},
                              {4082, 12844},
                              {4056, 12844},
                              {4056, 12740}}};
constexpr GaugeRun kQuietLowCluster = {{{4186, 13208},
                                        {4212, 13182},
                                        {4186, 13208},
                                        {3744, 13052},
                                        {3744, 13078},
                                        {3718, 13000},
                                        {3718, 12974},
                                        {4082, 12844},
                                        {4082, 12844},
                                        {4134, 13000},
                                        {4134, 13026},
                                        {3770, 13182},
                                        {3770, 13156},
                                        {3796, 13260},
                                        {3796, 13260},
                                        {3770, 13130}}};
// Idle run 1: shared throughout, its figures 1.45 times those of an unshared run.
constexpr GaugeRun kShared = {{{8528, 13468},
                               {7774, 13234},
                               {7878, 13130},
                               {8424, 13884},
                               {8502, 13806},
                               {8216, 13780},
                               {8294, 13754},
                               {8814, 13832},
                               {8892, 13832},
                               {8372, 13962},
                               {8268, 13988},
                               {8398, 13806},
                               {8294, 13728},
                               {8268, 13598},
                               {8190, 13624},
                               {8762, 13858}}};
// Idle run 13: shared from the end of pass 3 on.
constexpr GaugeRun kSharedFromPass3 = {{{4082, 12896},
                                        {4134, 12948},
                                        {4108, 12922},
                                        {4082, 12870},
                                        {4082, 12896},
                                        {8268, 13286},
                                        {8216, 13442},
                                        {8528, 13364},
                                        {8554, 13338},
                                        {8294, 13234},
                                        {8242, 13442},
                                        {8346, 13702},
                                        {8190, 13754},
                                        {8632, 13884},
                                        {8866, 13884},
                                        {8736, 14092}}};
// Idle run 38: one reading shared, before pass 5.
constexpr GaugeRun kOneReading = {{{4342, 13650},
                                   {4368, 13702},
                                   {4342, 13702},
                                   {4368, 13676},
                                   {4368, 13702},
                                   {4342, 13650},
                                   {4342, 13650},
                                   {4420, 13650},
                                   {7696, 13858},
                                   {4368, 13806},
                                   {4368, 13832},
                                   {4342, 13650},
                                   {4342, 13624},
                                   {4472, 13962},
                                   {4524, 13936},
                                   {4316, 13624}}};
// Idle run 42: shared from the end of pass 5 to the middle of pass 7.
constexpr GaugeRun kPasses5To7 = {{{4264, 13390},
                                   {4290, 13546},
                                   {4290, 13546},
                                   {4316, 13546},
                                   {4316, 13546},
                                   {4290, 13494},
                                   {4316, 13520},
                                   {4342, 13546},
                                   {4290, 13494},
                                   {8736, 14118},
                                   {9698, 14196},
                                   {8866, 14170},
                                   {8502, 14014},
                                   {4368, 13650},
                                   {4290, 13494},
                                   {4316, 13520}}};

TEST(Judge, ReadsRealRunsAsTheyWere) {
  struct Case {
    const char* what;
    GaugeRun run;
    int64_t unshared;
    Verdict expected;
  };
  const Case cases[] = {
      {"quiet", kQuiet, kEpyc, {0, 0, 4, -1, 0, 0, false}},
      {"quiet, low cluster", kQuietLowCluster, kEpyc, {0, 0, 2, -1, 0, 0, false}},
      {"shared throughout", kShared, kEpyc, {0xFF, 0, -1, 4, 0, 495, false}},
      {"shared from pass 3", kSharedFromPass3, kEpyc, {0xFC, 0x04, 1, 4, 496, 496, true}},
      {"one reading", kOneReading, kEpyc, {0x10, 0x10, 5, 4, 573, 573, true}},
      {"passes 5 to 7", kPasses5To7, kEpyc, {0x70, 0x50, 0, 5, 466, 466, true}},
      // On a processor the table does not know, only a change within the run shows.
      {"shared throughout, unknown processor", kShared, 0, {0, 0, 1, -1, 0, 0, false}},
      {"shared from pass 3, unknown processor",
       kSharedFromPass3,
       0,
       {0xFC, 0x04, 1, 4, 496, 0, true}},
  };
  for (const Case& c : cases) {
    const Verdict got = shared_core::Judge(c.run.AsReadings(), c.unshared);
    EXPECT_EQ(got.shared, c.expected.shared) << c.what;
    EXPECT_EQ(got.changed, c.expected.changed) << c.what;
    EXPECT_EQ(got.bestPass, c.expected.bestPass) << c.what;
    EXPECT_EQ(got.worstPass, c.expected.worstPass) << c.what;
    EXPECT_EQ(got.shareOfBestPermille, c.expected.shareOfBestPermille) << c.what;
    EXPECT_EQ(got.shareOfUnsharedPermille, c.expected.shareOfUnsharedPermille) << c.what;
    EXPECT_EQ(got.perCase, c.expected.perCase) << c.what;
  }
}

// A reading of ratio 4240 gives 3180 / 4240 = 0.750 of an unshared core's throughput, which
// is not below the limit; 4247 gives 0.749.
TEST(Judge, SharedBelowThreeQuartersOfTheUnsharedThroughput) {
  struct Case {
    int32_t throughputTicks;
    bool shared;
  };
  const Case cases[] = {{4240, false}, {4247, true}, {0, false}};
  for (const Case& c : cases) {
    Readings readings = kQuiet.AsReadings();
    readings.after[7] = {c.throughputTicks, 10000};
    EXPECT_EQ(shared_core::Judge(readings, kEpyc).shared, c.shared ? 0x80u : 0u)
        << c.throughputTicks;
  }
}

TEST(UnsharedRatio, IsKnownForTheMeasuredProcessorOnly) {
  EXPECT_EQ(shared_core::UnsharedRatio("AuthenticAMD", 26, 2), kEpyc);
  EXPECT_EQ(shared_core::UnsharedRatio("AuthenticAMD", 25, 1), 0);
  EXPECT_EQ(shared_core::UnsharedRatio("GenuineIntel", 26, 2), 0);
}

// crt_strstr and Boyer-Moore long of the run shared from pass 3 (the latter with its pass 6,
// which lost the processor, at its neighbours' level): 192 against the 129 of passes 1 and 2;
// 1935 against 1792.
TEST(EffectOnMean, ComparesTheMeanWithTheUnsharedPasses) {
  struct Case {
    const char* what;
    shared_core::Figures figures;
    shared_core::PassSet shared;
    shared_core::CaseEffect expected;
  };
  const Case cases[] = {
      {"crt_strstr", {129, 130, 127, 221, 209, 209, 263, 249}, 0xFC, {true, 488}},
      {"Boyer-Moore long", {1798, 1786, 1843, 1907, 1921, 1789, 2258, 2182}, 0xFC, {true, 79}},
      {"an odd count of unshared passes takes the middle one",
       {100, 300, 200, 900, 900, 900, 900, 900},
       0xF8,
       {true, 2185}},
      {"one unshared pass is no reference",
       {129, 130, 127, 221, 209, 209, 263, 249},
       0xFE,
       {false, 0}},
      {"nor a median at zero", {0, 0, 5, 5, 5, 5, 5, 5}, 0xFC, {false, 0}},
  };
  for (const Case& c : cases) {
    const shared_core::CaseEffect got = shared_core::EffectOnMean(c.figures, c.shared);
    EXPECT_EQ(got.known, c.expected.known) << c.what;
    EXPECT_EQ(got.permille, c.expected.permille) << c.what;
  }
}

TEST(SaidByTheGauge, WhenTheMovingPassesLieOnOneSideOfTheSplit) {
  struct Case {
    const char* what;
    shared_core::Figures figures;
    shared_core::PassSet interrupted;
    bool medianMayBeMoved;
    shared_core::PassSet shared;
    shared_core::PassSet changed;
    bool expected;
  };
  const Case cases[] = {
      // InstrCi 1s of the run shared in passes 5 to 7: pass 6 moved its mean up.
      {"above, by a shared pass",
       {1740, 1720, 1790, 1780, 1727, 2919, 2449, 1715},
       0,
       false,
       0x70,
       0x50,
       true},
      // InstrCi 1L of that run: pass 3, which the gauge read unshared, moved it.
      {"above, by an unshared pass",
       {1775, 1817, 2755, 1809, 1750, 1896, 2536, 1870},
       0,
       false,
       0x70,
       0x50,
       false},
      {"above, by a shared pass that lost the processor",
       {1740, 1720, 1790, 1780, 1727, 2919, 2449, 1715},
       0x20,
       false,
       0x70,
       0x50,
       false},
      {"a median the interruptions may have moved",
       {1740, 1720, 1790, 1780, 1727, 2919, 2449, 1715},
       0,
       true,
       0x70,
       0x50,
       false},
      // crt_strstr of the run shared from pass 3: passes 3 (during which it began) and 1 or 2
      // read low against the shared median.
      {"below, by unshared passes under a shared median",
       {129, 130, 127, 221, 209, 209, 263, 249},
       0,
       false,
       0xFC,
       0x04,
       true},
      {"below, by a pass the gauge read shared throughout",
       {300, 300, 300, 300, 300, 150, 300, 300},
       0,
       false,
       0xFC,
       0x04,
       false},
      {"below, under a median that unshared passes hold",
       {1000, 1000, 1000, 1000, 1000, 1000, 1000, 500},
       0,
       false,
       0x07,
       0,
       false},
      {"a mean that did not move",
       {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
       0,
       false,
       0xFF,
       0,
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shared_core::SaidByTheGauge(disturbance::CheckMean(c.figures), c.interrupted,
                                          c.medianMayBeMoved, c.shared, c.changed),
              c.expected)
        << c.what;
  }
}

std::string Said(const Verdict& verdict, const shared_core::CaseOnSharedCore (&cases)[3]) {
  std::string line;
  shared_core::SayVerdict(verdict, cases, [&](const char* text) { line += text; });
  return line;
}

TEST(SayVerdict, SaysWhichPassesByHowMuchAndWhichMeans) {
  const shared_core::CaseOnSharedCore none[3] = {
      {"crt_strstr", false, 0}, {"finstr", false, 0}, {"StrStrI", false, 0}};
  const shared_core::CaseOnSharedCore two[3] = {
      {"crt_strstr", true, 488}, {"finstr", false, 31}, {"StrStrI", true, 1051}};
  const shared_core::CaseOnSharedCore one[3] = {
      {"crt_strstr", false, 0}, {"finstr", false, 0}, {"StrStrI", true, 61}};
  struct Case {
    Verdict verdict;
    const shared_core::CaseOnSharedCore (&cases)[3];
    const char* line;
  };
  const Case cases[] = {
      {shared_core::Judge(kShared.AsReadings(), kEpyc), none,
       "the processor was shared during all 8 passes: it gave this process 0.50 of the "
       "throughput an unshared core of this processor gives; every figure may read up to 102% "
       "high"},
      {shared_core::Judge(kSharedFromPass3.AsReadings(), kEpyc), two,
       "the processor was shared during passes 3 to 8 (the sharing began or ended during pass "
       "3): it gave this process 0.50 of the throughput it gave in pass 2 and 0.50 of an "
       "unshared core's; every figure of those passes may read up to 102% high; it moved the "
       "means of crt_strstr and StrStrI by 48.8% to 105.1% against their unshared passes"},
      {shared_core::Judge(kPasses5To7.AsReadings(), 0), one,
       "the processor was shared during passes 5 to 7 (the sharing began or ended during passes "
       "5 and 7): it gave this process 0.47 of the throughput it gave in pass 1; every figure "
       "of those passes may read up to 115% high; it moved the mean of StrStrI by 6.1% against "
       "its unshared passes"},
      {shared_core::Judge(kOneReading.AsReadings(), kEpyc), none,
       "the processor was shared during pass 5 (the sharing began or ended during pass 5): it "
       "gave this process 0.57 of the throughput it gave in pass 6 and 0.57 of an unshared "
       "core's; every figure of those passes may read up to 75% high; it moved no case's mean "
       "by more than 5%"},
  };
  for (const Case& c : cases) EXPECT_EQ(Said(c.verdict, c.cases), c.line);
}

TEST(SayPasses, NamesRunsOfPasses) {
  struct Case {
    shared_core::PassSet passes;
    const char* text;
  };
  const Case cases[] = {
      {0x01, "pass 1"},        {0x05, "passes 1 and 3"},         {0x03, "passes 1 and 2"},
      {0xFC, "passes 3 to 8"}, {0xF5, "passes 1, 3 and 5 to 8"}, {0x13, "passes 1, 2 and 5"},
      {0xFF, "all 8 passes"},
  };
  for (const Case& c : cases) {
    std::string text;
    shared_core::SayPasses(c.passes, [&](const char* part) { text += part; });
    EXPECT_EQ(text, c.text) << c.passes;
  }
}

}  // namespace
