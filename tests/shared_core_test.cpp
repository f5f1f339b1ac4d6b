// The rule that reads a shared core from the gauge, on readings of real runs and at its limit,
// and the line it writes.
//
// The readings and figures are those of the program "new" in
// bench/results/warnings_2026-12-26.json, runs of bench/warnings.py pinned to CPU 13 of a KVM guest
// on an AMD EPYC, family 26, model 2 (GCC 12 build), numbered as in
// bench/results/warnings_2026-12-26.md: the readings in the order they were taken, each throughput
// loop ticks and latency loop ticks.
#include "driver/shared_core.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/gauge_run.hpp"

namespace {

using shared_core::Readings;
using shared_core::Verdict;

// Feeds recorded and hand-made gauge readings to the shared-core functions and compares the
// results with figures worked out beforehand. Each recorded run is kept in the order taken,
// reshaped into readings by pass, and judged against the ratio set here: 3180 is throughput ticks
// over latency ticks on an unshared core, times 10000. Pass sets like those a verdict holds, with
// bit 0 for pass 1, are then the input of the tests on a case's mean, and whole verdicts go into
// the test of the written line. The runs are constants and the one test that alters readings works
// on a copy, so the tests need no order among themselves.
constexpr int64_t kEpyc = 3180;

using gauge_run::GaugeRun;

// Idle runs 13 and 46, unshared throughout; the second has readings of the lower cluster (0.28)
// that some unshared stretches give.
constexpr GaugeRun kQuiet = {{{4368, 13754},
                              {4342, 13728},
                              {4342, 13702},
                              {4368, 13728},
                              {4420, 13910},
                              {4420, 13910},
                              {4394, 13754},
                              {4394, 13754},
                              {4394, 13702},
                              {4368, 13754},
                              {4394, 13806},
                              {4368, 13806},
                              {4368, 13754},
                              {4394, 13780},
                              {4342, 13728},
                              {4368, 13702},
                              {4420, 13884},
                              {4420, 13910}}};
// The two lowest ratios, 3926 / 13728 and 3900 / 13702, were taken after pass 7 and before pass 8.
// A low ratio means more throughput, so it cannot look like sharing itself. Nor does it make the
// ordinary readings look shared by contrast: 0.285 against 0.318 is about 0.9 of the throughput,
// well above the limit of three quarters.
constexpr GaugeRun kQuietLowCluster = {{{4394, 13754},
                                        {4368, 13702},
                                        {4420, 13832},
                                        {4394, 13832},
                                        {4394, 13858},
                                        {4394, 13858},
                                        {4368, 13806},
                                        {4394, 13780},
                                        {4394, 13780},
                                        {4316, 13598},
                                        {4316, 13624},
                                        {4316, 13650},
                                        {4394, 13806},
                                        {4394, 13858},
                                        {3926, 13728},
                                        {3900, 13702},
                                        {4368, 13728},
                                        {4394, 13702}}};
// Idle run 1: shared throughout.
constexpr GaugeRun kShared = {{{9048, 13728},
                               {9074, 13806},
                               {8892, 13702},
                               {8944, 13676},
                               {8866, 13832},
                               {8814, 13780},
                               {8970, 13884},
                               {8892, 13858},
                               {8970, 13858},
                               {9126, 13806},
                               {8970, 13936},
                               {8944, 13910},
                               {9152, 13832},
                               {9126, 13806},
                               {8788, 13780},
                               {8814, 13806},
                               {8346, 13910},
                               {8658, 13806}}};
// Idle run 6: shared from pass 2 on, coming and going until pass 4; one unshared pass.
constexpr GaugeRun kSharedFromPass2 = {{{4212, 13156},
                                        {4186, 13182},
                                        {4212, 13260},
                                        {4212, 13286},
                                        {8372, 13650},
                                        {8424, 13598},
                                        {4264, 13312},
                                        {4238, 13338},
                                        {9230, 13936},
                                        {9152, 13806},
                                        {8944, 13702},
                                        {8970, 13650},
                                        {8944, 13624},
                                        {8892, 13780},
                                        {8970, 13936},
                                        {9074, 14040},
                                        {7826, 13650},
                                        {8554, 13546}}};
// Unprivileged run 14: shared from pass 5 on.
constexpr GaugeRun kSharedFromPass5 = {{{4316, 13572},
                                        {4316, 13572},
                                        {4394, 13754},
                                        {4368, 13780},
                                        {4368, 13676},
                                        {4368, 13650},
                                        {4368, 13702},
                                        {4342, 13650},
                                        {4316, 13520},
                                        {4316, 13572},
                                        {8294, 13780},
                                        {8320, 13806},
                                        {8606, 14118},
                                        {8346, 13858},
                                        {8970, 13962},
                                        {8606, 13858},
                                        {8268, 13858},
                                        {8320, 13858}}};
// Idle run 26: the readings right after passes 6 and 7 read shared, those right after them
// did not.
constexpr GaugeRun kAfterReadingsAlone = {{{4342, 13598},
                                           {4316, 13494},
                                           {4368, 13728},
                                           {4368, 13702},
                                           {4342, 13650},
                                           {4316, 13650},
                                           {4290, 13494},
                                           {4264, 13468},
                                           {4316, 13520},
                                           {4264, 13494},
                                           {4342, 13676},
                                           {4342, 13702},
                                           {9308, 14144},
                                           {4368, 13624},
                                           {8112, 13884},
                                           {4342, 13598},
                                           {4290, 13520},
                                           {4264, 13520}}};
// Idle run 10: sharing that came and went pass by pass.
constexpr GaugeRun kComingAndGoing = {{{4368, 13728},
                                       {4368, 13728},
                                       {8970, 14222},
                                       {9438, 14352},
                                       {4342, 13624},
                                       {4316, 13676},
                                       {8658, 13858},
                                       {8736, 13936},
                                       {4472, 14066},
                                       {4498, 14066},
                                       {4420, 13832},
                                       {4394, 13806},
                                       {9308, 14404},
                                       {9438, 14352},
                                       {4420, 13910},
                                       {4420, 13858},
                                       {4394, 13728},
                                       {4368, 13754}}};

// Covers how single readings become passes. The two readings between neighbouring passes must both
// be slow before that point counts as shared, and a pass counts as shared when the point on either
// side of it does. That is why a lone slow reading after passes 6 and 7 marks nothing, while
// sharing seen at three separate points marks six passes.
TEST(Judge, ReadsRealRunsAsTheyWere) {
  struct Case {
    const char* what;
    GaugeRun run;
    // The unshared core's ratio for the processor, or 0 when it is not known. With 0 the run's own
    // best pass is the one reference left, and the share of an unshared core's throughput stays 0.
    int64_t unshared;
    // The rows fill this by position, so a change in the order of Verdict's fields has to be
    // carried into each row.
    Verdict expected;
  };
  // Pass numbers count from 0, with -1 for no such pass. In the run shared from pass 5, both
  // readings between passes 4 and 5 are unshared and both between passes 5 and 6 are shared: pass
  // 5 is the one that changed, 0x10, and passes 5 to 8 are shared, 0xF0. The worst point lies
  // between passes 7 and 8, where the lower of the two ratios counts: 8606 / 13858 gives 6210, and
  // 3180 / 6210 = 0.512.
  const Case cases[] = {
      {"quiet", kQuiet, kEpyc, {0, 0, 0, -1, 0, 0, false}},
      {"quiet, low cluster", kQuietLowCluster, kEpyc, {0, 0, 2, -1, 0, 0, false}},
      {"shared throughout", kShared, kEpyc, {0xFF, 0, -1, 5, 0, 481, false}},
      {"shared from pass 2", kSharedFromPass2, kEpyc, {0xFE, 0x0E, 0, 3, 479, 480, false}},
      {"shared from pass 5", kSharedFromPass5, kEpyc, {0xF0, 0x10, 0, 6, 512, 512, true}},
      {"a reading alone is no boundary", kAfterReadingsAlone, kEpyc, {0, 0, 2, -1, 0, 0, false}},
      {"coming and going", kComingAndGoing, kEpyc, {0x6F, 0x6F, 7, 5, 492, 492, true}},
      // On a processor the table does not know, only a change within the run shows.
      {"shared throughout, unknown processor", kShared, 0, {0, 0, 7, -1, 0, 0, false}},
      {"shared from pass 5, unknown processor",
       kSharedFromPass5,
       0,
       {0xF0, 0x10, 0, 6, 512, 0, true}},
  };
  for (const Case& c : cases) {
    const Verdict got = shared_core::Judge(c.run.AsReadings(), c.unshared);
    EXPECT_EQ(got.shared, c.expected.shared) << c.what;
    EXPECT_EQ(got.changed, c.expected.changed) << c.what;
    EXPECT_EQ(got.bestPass, c.expected.bestPass) << c.what;
    EXPECT_EQ(got.worstPass, c.expected.worstPass) << c.what;
    EXPECT_EQ(got.shareOfBestPermille, c.expected.shareOfBestPermille) << c.what;
    EXPECT_EQ(got.shareOfUnsharedPermille, c.expected.shareOfUnsharedPermille) << c.what;
    // True in the rows that leave at least two passes unshared beside shared ones. The run shared
    // from pass 2 has a single unshared pass, too few to compare each case's mean with, so it
    // expects false.
    EXPECT_EQ(got.perCase, c.expected.perCase) << c.what;
  }
}

// Readings of ratio 4240 give 3180 / 4240 = 0.750 of an unshared core's throughput, which is
// not below the limit; 4247 gives 0.749. Both readings after the last pass take it.
TEST(Judge, SharedBelowThreeQuartersOfTheUnsharedThroughput) {
  struct Case {
    int32_t throughputTicks;
    bool shared;
  };
  // The zero row stands for a reading that gives no usable ratio; it must not count as shared.
  const Case cases[] = {{4240, false}, {4247, true}, {0, false}};
  for (const Case& c : cases) {
    // The other 16 readings stay those of a quiet run, so a bit in the result can come from the
    // two replaced below and from nothing else.
    Readings readings = kQuiet.AsReadings();
    // With 10000 latency ticks the ratio equals the throughput ticks, which lets the rows state
    // the ratio directly. This reading and the end must both be set, because one slow reading of
    // the two would not mark the pass.
    readings.after[7] = {c.throughputTicks, 10000};
    readings.end = {c.throughputTicks, 10000};
    // 0x80 is pass 8 alone. The readings before that pass are still quiet, so this also shows that
    // sharing seen on one side of a pass is enough.
    EXPECT_EQ(shared_core::Judge(readings, kEpyc).shared, c.shared ? 0x80u : 0u)
        << c.throughputTicks;
  }
}

// kQuiet's readings, unshared throughout, with the shares an audit's idle run
// gave: one reading far below the others (0.2846), and the boundaries after passes 3 and 6 a
// little slower than the rest (0.380: 0.748 of the throughput 0.2846 gives, 0.84 of 0.318's). Taken
// alone the low reading would call passes 3, 4, 6 and 7 shared.
TEST(Judge, OnAnUnknownProcessorOneLowReadingCannotMoveTheReference) {
  struct Case {
    const char* what;
    int lowReadings;
    shared_core::PassSet shared;
  };
  const Case cases[] = {
      {"no low reading", 0, 0},
      {"one", 1, 0},
      {"two", 2, 0},
      // Three readings as low as an unshared core's: the reference they give is the run's.
      {"three", 3, 0x6C},
  };
  for (const Case& c : cases) {
    Readings readings = kQuiet.AsReadings();
    // 3914 / 13754 = 0.2846; 5230 / 13754 = 0.380.
    const shared_core::Reading low = {3914, 13754};
    const shared_core::Reading slower = {5230, 13754};
    readings.after[2] = readings.before[3] = slower;
    readings.after[5] = readings.before[6] = slower;
    if (c.lowReadings > 0) readings.start = low;
    if (c.lowReadings > 1) readings.end = low;
    if (c.lowReadings > 2) readings.before[0] = low;
    EXPECT_EQ(shared_core::Judge(readings, 0).shared, c.shared) << c.what;
  }
}

// Vendor, family and model have to match together: the last row differs from the known processor
// in its vendor alone and still gives 0, the value Judge takes as unknown.
TEST(UnsharedRatio, IsKnownForTheMeasuredProcessorOnly) {
  EXPECT_EQ(shared_core::UnsharedRatio("AuthenticAMD", 26, 2), kEpyc);
  EXPECT_EQ(shared_core::UnsharedRatio("AuthenticAMD", 25, 1), 0);
  EXPECT_EQ(shared_core::UnsharedRatio("GenuineIntel", 26, 2), 0);
}

// crt_strstr and finstr of unprivileged run 14, shared from pass 5 on: 310 against the 145 of
// passes 1 to 4, 3011 against 2597.
TEST(EffectOnMean, ComparesTheMeanWithTheUnsharedPasses) {
  struct Case {
    const char* what;
    shared_core::PassFigures figures;
    shared_core::PassSet shared;
    shared_core::CaseEffect expected;
  };
  const Case cases[] = {
      {"crt_strstr", {150, 1191, 141, 139, 140, 214, 254, 257}, 0xF0, {true, 1137}},
      {"finstr", {3639, 2594, 2600, 1561, 2597, 3991, 4125, 2982}, 0xF0, {true, 159}},
      {"an odd count of unshared passes takes the middle one",
       {100, 300, 200, 900, 900, 900, 900, 900},
       0xF8,
       {true, 2185}},
      // crt_strstr of idle run 6, shared from pass 2 on.
      {"one unshared pass is no reference",
       {135, 138, 215, 136, 216, 219, 209, 211},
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
    shared_core::PassFigures figures;
    shared_core::PassSet interrupted;
    bool medianMayBeMoved;
    shared_core::PassSet shared;
    shared_core::PassSet changed;
    bool expected;
  };
  // InStringL of idle run 25, shared in passes 3, 4, 7 and 8: passes 7 and 8 moved its mean.
  const Case cases[] = {
      {"above, by shared passes",
       {1039, 1030, 1039, 1061, 1060, 1036, 1626, 1645},
       0,
       false,
       0xCC,
       0xCC,
       true},
      {"above, by shared passes that lost the processor",
       {1039, 1030, 1039, 1061, 1060, 1036, 1626, 1645},
       0x40,
       false,
       0xCC,
       0xCC,
       false},
      {"a median the interruptions may have moved",
       {1039, 1030, 1039, 1061, 1060, 1036, 1626, 1645},
       0,
       true,
       0xCC,
       0xCC,
       false},
      // crt_strstr of unprivileged run 14, shared from pass 5: pass 2 moved it.
      {"above, by an unshared pass",
       {150, 1191, 141, 139, 140, 214, 254, 257},
       0,
       false,
       0xF0,
       0x10,
       false},
      // crt_strstr of idle run 8, shared in passes 1 to 6: passes 7 and 8 read low.
      {"below, by unshared passes under a shared median",
       {219, 214, 210, 207, 206, 135, 132, 132},
       0,
       false,
       0x3F,
       0x20,
       true},
      // finstr of unprivileged run 19, shared throughout: pass 1 read low.
      {"below, by a pass the gauge read shared throughout",
       {2979, 2998, 4093, 3008, 4026, 3912, 3949, 4048},
       0,
       false,
       0xFF,
       0,
       false},
      // InstrCi 2L of unprivileged run 4, shared in passes 3 and 4: pass 7 read low.
      {"below, under a median that unshared passes hold",
       {4159, 2907, 1738, 3793, 3788, 2741, 1732, 3826},
       0,
       false,
       0x0C,
       0x0C,
       false},
      // InStringL of idle run 10.
      {"a mean that did not move",
       {1087, 1580, 1049, 1572, 1528, 1076, 1540, 1134},
       0,
       false,
       0x6F,
       0x6F,
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shared_core::SaidByTheGauge(disturbance::CheckMean(c.figures), c.interrupted,
                                          c.medianMayBeMoved, c.shared, c.changed),
              c.expected)
        << c.what;
  }
}

constexpr int64_t kEpycExcess = 175;

std::string Said(const Verdict& verdict, int64_t excessPercent, shared_core::PassSet waited,
                 const shared_core::CaseInLine (&cases)[3]) {
  std::string line;
  shared_core::SayVerdict(verdict, excessPercent, waited, cases,
                          [&](const char* text) { line += text; });
  return line;
}

TEST(SayVerdict, SaysWhichPassesByHowMuchAndWhichMeans) {
  const shared_core::CaseInLine none[3] = {
      {"crt_strstr", false, 0}, {"finstr", false, 0}, {"StrStrI", false, 0}};
  const shared_core::CaseInLine two[3] = {
      {"crt_strstr", true, 1137}, {"finstr", true, 159}, {"StrStrI", false, 31}};
  const shared_core::CaseInLine one[3] = {
      {"crt_strstr", false, 0}, {"finstr", false, 0}, {"StrStrI", true, 565}};
  struct Case {
    Verdict verdict;
    int64_t excessPercent;
    shared_core::PassSet waited;
    const shared_core::CaseInLine (&cases)[3];
    const char* line;
  };
  const Case cases[] = {
      {shared_core::Judge(kShared.AsReadings(), kEpyc), kEpycExcess, 0, none,
       "the processor was shared during all 8 passes: it gave this process 0.48 of the "
       "throughput an unshared core of this processor gives; every figure may read up to 189% "
       "high"},
      {shared_core::Judge(kSharedFromPass2.AsReadings(), kEpyc), kEpycExcess, 0, none,
       "the processor was shared during passes 2 to 8 (the sharing began or ended during passes "
       "2 to 4): it gave this process 0.48 of the throughput it gave in pass 1 and 0.48 of an "
       "unshared core's; every figure of those passes may read up to 191% high"},
      {shared_core::Judge(kSharedFromPass5.AsReadings(), kEpyc), kEpycExcess, 0, two,
       "the processor was shared during passes 5 to 8 (the sharing began or ended during pass "
       "5): it gave this process 0.51 of the throughput it gave in pass 1 and 0.51 of an "
       "unshared core's; every figure of those passes may read up to 166% high; it moved the "
       "means of crt_strstr and finstr by 15.9% to 113.7% against their unshared passes"},
      {shared_core::Judge(kComingAndGoing.AsReadings(), 0), 0, 0, one,
       "the processor was shared during passes 1 to 4, 6 and 7 (the sharing began or ended "
       "during passes 1 to 4, 6 and 7): it gave this process 0.49 of the throughput it gave in "
       "pass 8; every figure of those passes may read high: the gauge's own loop took 103% "
       "longer; it moved the mean of StrStrI by 56.5% against its unshared passes"},
      {shared_core::Judge(kSharedFromPass5.AsReadings(), kEpyc), kEpycExcess, 0, none,
       "the processor was shared during passes 5 to 8 (the sharing began or ended during pass "
       "5): it gave this process 0.51 of the throughput it gave in pass 1 and 0.51 of an "
       "unshared core's; every figure of those passes may read up to 166% high; it moved no "
       "case's mean by more than 5%"},
      // Waiting to run adds to a figure what no gauge can bound; it has a line of its own.
      {shared_core::Judge(kSharedFromPass5.AsReadings(), kEpyc), kEpycExcess, 0x81, none,
       "the processor was shared during passes 5 to 8 (the sharing began or ended during pass "
       "5): it gave this process 0.51 of the throughput it gave in pass 1 and 0.51 of an "
       "unshared core's; every figure of those passes may read up to 166% high, more in those "
       "this process waited to run; it moved no case's mean by more than 5%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Said(c.verdict, c.excessPercent, c.waited, c.cases), c.line);
}

TEST(SayPasses, NamesRunsOfPasses) {
  struct Case {
    shared_core::PassSet passes;
    const char* text;
  };
  // Three or more passes in a row become a range, while two stay a pair: 0x03 gives "passes 1 and
  // 2". A pair inside a longer list is spelled out too, as in 0x13, and the full set has wording
  // of its own.
  const Case cases[] = {
      {0x01, "pass 1"},        {0x05, "passes 1 and 3"},         {0x03, "passes 1 and 2"},
      {0xFC, "passes 3 to 8"}, {0xF5, "passes 1, 3 and 5 to 8"}, {0x13, "passes 1, 2 and 5"},
      {0xFF, "all 8 passes"},
  };
  for (const Case& c : cases) {
    std::string text;
    // The text comes in parts here as well, so they are joined before the comparison.
    shared_core::SayPasses(c.passes, [&](const char* part) { text += part; });
    EXPECT_EQ(text, c.text) << c.passes;
  }
}

}  // namespace
