// The rule that reads the core's clock from the gauge's latency loop, on readings of real runs
// and at its limit, and the line it writes.
//
// The readings are those of bench/warnings.py's runs pinned to CPU 13 (the control processor's
// to CPU 14) of a KVM guest on an AMD EPYC, family 26, model 2, with a GCC 12 build, on a day
// the host was busy: each the throughput loop's ticks and the latency loop's, in the order the
// gauge's line shows them, and the counter's rate that its clock line shows.
#include "driver/core_clock.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/gauge_run.hpp"

namespace {

using core_clock::Verdict;
using gauge_run::GaugeRun;

constexpr int64_t kCounterKilohertz = 2596070;
constexpr int64_t kEpycMegahertz = 3887;

// An idle run, unshared throughout: its passes ran at 3.85 to 3.89 GHz.
constexpr GaugeRun kQuiet = {{{3328, 10478},
                              {3328, 10452},
                              {3406, 10790},
                              {3432, 10764},
                              {3380, 10686},
                              {3380, 10660},
                              {3406, 10712},
                              {3406, 10686},
                              {3432, 10790},
                              {3432, 10816},
                              {3406, 10686},
                              {3406, 10686},
                              {3380, 10660},
                              {3380, 10686},
                              {3406, 10712},
                              {3406, 10712},
                              {3380, 10660},
                              {3380, 10660}}};
// On the control processor, shared throughout, the clock low in every pass (3.42 to 3.48 GHz).
constexpr GaugeRun kSlowThroughout = {{{7202, 11544},
                                       {7020, 11414},
                                       {7046, 12012},
                                       {6968, 11934},
                                       {6968, 12090},
                                       {6968, 12090},
                                       {6604, 12142},
                                       {6604, 12116},
                                       {6578, 12038},
                                       {6552, 12064},
                                       {6812, 12168},
                                       {6786, 12142},
                                       {6760, 12116},
                                       {6760, 12142},
                                       {6708, 12012},
                                       {6708, 12090},
                                       {6552, 12012},
                                       {6682, 11986}}};
// On the control processor: the core shared and its clock 3.4% lower from pass 5 on.
constexpr GaugeRun kSlowFromPass5 = {{{3354, 10530},
                                      {3354, 10530},
                                      {3406, 10660},
                                      {3380, 10634},
                                      {3380, 10608},
                                      {3380, 10582},
                                      {3354, 10504},
                                      {3354, 10582},
                                      {3380, 10686},
                                      {3380, 10686},
                                      {6708, 11102},
                                      {6838, 11128},
                                      {7020, 10894},
                                      {7046, 10868},
                                      {6890, 11180},
                                      {6682, 11024},
                                      {3380, 10608},
                                      {3354, 10582}}};

TEST(ClockMegahertz, IsTheLatencyLoopsCyclesAgainstTheCounter) {
  // 16000 cycles in 10335 ticks of a 2.596 GHz counter.
  EXPECT_EQ(shared_core::ClockMegahertz(10335, 2596094), 4019);
  EXPECT_EQ(shared_core::ClockMegahertz(0, 2596094), 0);
  EXPECT_EQ(shared_core::ClockMegahertz(10335, 0), 0);
}

TEST(Judge, ReadsRealRunsAsTheyWere) {
  struct Case {
    const char* what;
    GaugeRun run;
    int64_t processorMegahertz;
    Verdict expected;
  };
  const Case cases[] = {
      {"quiet", kQuiet, kEpycMegahertz, {0, 0, kEpycMegahertz, -1, 0, false}},
      {"slow throughout",
       kSlowThroughout,
       kEpycMegahertz,
       {0xFF, -1, kEpycMegahertz, -1, 3428, false}},
      {"slow from pass 5",
       kSlowFromPass5,
       kEpycMegahertz,
       {0xF0, -1, kEpycMegahertz, -1, 3754, true}},
      // The quiet run against a processor whose cores usually ran 5% slower: faster throughout;
      // against one 3.6% slower, every pass is off, but too little for a line that can only
      // speak of every figure.
      {"fast throughout", kQuiet, 3690, {0xFF, 1, 3690, -1, 3868, false}},
      {"fast throughout, within 4%", kQuiet, 3730, {0, 0, 3730, -1, 0, false}},
      // On a processor the table does not know, the run's fastest pass is the reference, and
      // only a slower stretch within the run shows.
      {"slow throughout, unknown processor", kSlowThroughout, 0, {0, 0, 3481, 0, 0, false}},
      {"slow from pass 5, unknown processor", kSlowFromPass5, 0, {0xF0, -1, 3925, 2, 3754, true}},
  };
  for (const Case& c : cases) {
    const Verdict got =
        core_clock::Judge(c.run.AsReadings(), kCounterKilohertz, c.processorMegahertz);
    EXPECT_EQ(got.off, c.expected.off) << c.what;
    EXPECT_EQ(got.direction, c.expected.direction) << c.what;
    EXPECT_EQ(got.referenceMegahertz, c.expected.referenceMegahertz) << c.what;
    EXPECT_EQ(got.referencePass, c.expected.referencePass) << c.what;
    EXPECT_EQ(got.offMegahertz, c.expected.offMegahertz) << c.what;
    EXPECT_EQ(got.perCase, c.expected.perCase) << c.what;
  }
  // Without the counter's rate the loop's ticks tell nothing.
  EXPECT_EQ(core_clock::Judge(kSlowThroughout.AsReadings(), 0, kEpycMegahertz).off, 0u);
}

// 3% off 4000 MHz is 3880 and 4120: a pass at 3880 or 4120 is not off, one at 3879 or 4121 is.
// The last pass takes it, all its readings the latency ticks that give that clock: 16000 cycles
// in 4124 ticks of a 1 GHz counter read 3880 MHz, in 4125 ticks 3879.
TEST(Judge, OffMoreThanThreePercentFromTheReference) {
  struct Case {
    int32_t latencyTicks;
    int direction;
  };
  const Case cases[] = {{4124, 0}, {4125, -1}, {3884, 0}, {3883, 1}};
  for (const Case& c : cases) {
    shared_core::Readings readings = {};
    readings.start = {1000, 4000};
    for (int pass = 0; pass < core_clock::kPasses; ++pass) {
      readings.before[pass] = {1000, pass == 7 ? c.latencyTicks : 4000};
      readings.after[pass] = {1000, pass == 7 ? c.latencyTicks : 4000};
    }
    readings.end = {1000, c.latencyTicks};
    const Verdict got = core_clock::Judge(readings, 1000000, 4000);
    EXPECT_EQ(got.off, c.direction != 0 ? 0x80u : 0u) << c.latencyTicks;
    EXPECT_EQ(got.direction, c.direction) << c.latencyTicks;
  }
}

std::string Said(const Verdict& verdict, const shared_core::CaseInLine (&cases)[3]) {
  std::string line;
  core_clock::SayVerdict(verdict, cases, [&](const char* text) { line += text; });
  return line;
}

TEST(SayVerdict, SaysHowFarOffForWhichPassesAndWhichMeans) {
  // StrStrI of the run slow from pass 5: 3215 against 2472 in passes 1 to 4.
  const shared_core::CaseInLine one[3] = {
      {"crt_strstr", false, 0}, {"finstr", false, 0}, {"StrStrI", true, 300}};
  const shared_core::CaseInLine none[3] = {
      {"crt_strstr", false, 0}, {"finstr", false, 0}, {"StrStrI", false, 0}};
  const auto judged = [](const GaugeRun& run, int64_t megahertz) {
    return core_clock::Judge(run.AsReadings(), kCounterKilohertz, megahertz);
  };
  struct Case {
    Verdict verdict;
    const shared_core::CaseInLine (&cases)[3];
    const char* line;
  };
  const Case cases[] = {
      {judged(kSlowThroughout, kEpycMegahertz), none,
       "the core ran at 3.43 GHz, 12% below the 3.89 GHz this processor reaches: every figure "
       "may read about 13% high"},
      {judged(kSlowFromPass5, kEpycMegahertz), one,
       "the core ran at 3.75 GHz during passes 5 to 8, 3% below the 3.89 GHz this processor "
       "reaches: every figure of those passes may read about 4% high; it moved the mean of "
       "StrStrI by 30.0% against its other passes"},
      {judged(kQuiet, 3690), none,
       "the core ran at 3.87 GHz, 5% above the 3.69 GHz this processor reaches on most runs: "
       "every figure may read about 5% low"},
      {judged(kSlowFromPass5, 0), none,
       "the core ran at 3.75 GHz during passes 5 to 8, 4% below the 3.93 GHz it ran at in pass "
       "3: every figure of those passes may read about 5% high; it moved no case's mean by more "
       "than 5%"},
  };
  for (const Case& c : cases) EXPECT_EQ(Said(c.verdict, c.cases), c.line);
}

}  // namespace
