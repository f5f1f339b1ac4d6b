// The rule that reads the core's clock from the gauge's latency loop, on readings of real runs
// and at its limit, and the line it writes.
//
// The readings are those of bench/warnings.py's runs pinned to CPU 13 (the control processor's
// to CPU 14) of a KVM guest on an AMD EPYC, family 26, model 2, with a GCC 12 build, on a day
// the host was busy: each the throughput loop's ticks and the latency loop's, in the order the
// gauge's line shows them, and the counter's rate that its clock line shows.
//
// The idle range is the processor table's for that processor when these tests were written:
// the fastest pass of its idle, unshared runs on that day.
#include "driver/core_clock.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/gauge_run.hpp"

namespace {

using core_clock::Verdict;
using gauge_run::GaugeRun;

constexpr int64_t kCounterKilohertz = 2596070;
constexpr shared_core::ClockRange kEpycIdle = {3647, 4139};
constexpr shared_core::ClockRange kUnknown = {0, 0};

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

// Idle and unshared, at the low end of that day's range: its passes ran at 3.55 to 3.61 GHz,
// and its figures read 6% above the median of the day's idle, unshared runs (run 252 of
// bench/results/warnings_2027-01-04-one-clock.json).
constexpr GaugeRun kSlowAmongIdleRuns = {{{3640, 11414},
                                          {3666, 11466},
                                          {3666, 11518},
                                          {3666, 11492},
                                          {3744, 11700},
                                          {3718, 11700},
                                          {3692, 11570},
                                          {3718, 11648},
                                          {7254, 11882},
                                          {3796, 11440},
                                          {3666, 11544},
                                          {3666, 11544},
                                          {3666, 11492},
                                          {3666, 11570},
                                          {3692, 11570},
                                          {3692, 11596},
                                          {8060, 11518},
                                          {3666, 11518}}};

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
    shared_core::ClockRange idle;
    Verdict expected;
  };
  const Case cases[] = {
      {"quiet", kQuiet, kEpycIdle, {0, 0, 3887, 2, 0, false, kEpycIdle}},
      // Below the processor's idle range, the range's low end is the reference.
      {"slow throughout", kSlowThroughout, kEpycIdle, {0xFF, -1, 3647, -1, 3428, false, kEpycIdle}},
      // Within it, the run's fastest pass is: another run's clock is no figure of this one's.
      {"slow from pass 5", kSlowFromPass5, kEpycIdle, {0xF0, -1, 3925, 2, 3754, true, kEpycIdle}},
      {"slow among idle runs, within 3% of the range",
       kSlowAmongIdleRuns,
       kEpycIdle,
       {0, 0, 3647, -1, 0, false, kEpycIdle}},
      // The quiet run on a processor whose idle runs reached at most 3.69 GHz: faster
      // throughout; against one that reached 3.73 GHz, every pass is off, but too little for a
      // line that can only speak of every figure.
      {"fast throughout", kQuiet, {3500, 3690}, {0xFF, 1, 3690, -1, 3868, false, {3500, 3690}}},
      {"fast throughout, within 4%",
       kQuiet,
       {3500, 3730},
       {0, 0, 3730, -1, 0, false, {3500, 3730}}},
      // On a processor the table does not know, only a slower stretch within the run shows.
      {"slow throughout, unknown processor",
       kSlowThroughout,
       kUnknown,
       {0, 0, 3481, 0, 0, false, kUnknown}},
      {"slow from pass 5, unknown processor",
       kSlowFromPass5,
       kUnknown,
       {0xF0, -1, 3925, 2, 3754, true, kUnknown}},
  };
  for (const Case& c : cases) {
    const Verdict got = core_clock::Judge(c.run.AsReadings(), kCounterKilohertz, c.idle);
    EXPECT_EQ(got.off, c.expected.off) << c.what;
    EXPECT_EQ(got.direction, c.expected.direction) << c.what;
    EXPECT_EQ(got.referenceMegahertz, c.expected.referenceMegahertz) << c.what;
    EXPECT_EQ(got.referencePass, c.expected.referencePass) << c.what;
    EXPECT_EQ(got.offMegahertz, c.expected.offMegahertz) << c.what;
    EXPECT_EQ(got.perCase, c.expected.perCase) << c.what;
  }
  // Without the counter's rate the loop's ticks tell nothing.
  EXPECT_EQ(core_clock::Judge(kSlowThroughout.AsReadings(), 0, kEpycIdle).off, 0u);
}

// With a 1 GHz counter, 16000 cycles in 4124 ticks read 3880 MHz, in 4125 ticks 3879 (3% off
// 4000: not off, off); in 3884 ticks 4119, in 3883 ticks 4121 (3% above 4000: not off, off); in
// 4167 ticks 3840, in 4168 ticks 3839 (4% off 4000, which a line of every figure must pass).
// The slower pass of a run at 4000 MHz, against the run's fastest pass; the faster pass of a
// run at 4000 MHz whose processor reaches at most that; the run throughout, below a processor's
// idle range that starts at 4000.
TEST(Judge, AtItsLimits) {
  struct Case {
    shared_core::ClockRange idle;
    bool everyPass;
    int32_t latencyTicks;
    uint32_t off;
    int direction;
  };
  const Case cases[] = {
      {kUnknown, false, 4124, 0, 0},     {kUnknown, false, 4125, 0x80, -1},
      {{3000, 4000}, false, 3884, 0, 0}, {{3000, 4000}, false, 3883, 0x80, 1},
      {{4000, 5000}, true, 4167, 0, 0},  {{4000, 5000}, true, 4168, 0xFF, -1},
  };
  for (const Case& c : cases) {
    shared_core::Readings readings = {};
    const int32_t first = c.everyPass ? c.latencyTicks : 4000;
    readings.start = {1000, first};
    for (int pass = 0; pass < core_clock::kPasses; ++pass) {
      const int32_t ticks = pass == 7 || c.everyPass ? c.latencyTicks : 4000;
      readings.before[pass] = {1000, pass == 0 ? first : ticks};
      readings.after[pass] = {1000, ticks};
    }
    readings.end = {1000, c.latencyTicks};
    const Verdict got = core_clock::Judge(readings, 1000000, c.idle);
    EXPECT_EQ(got.off, c.off) << c.latencyTicks;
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
  const auto judged = [](const GaugeRun& run, shared_core::ClockRange idle) {
    return core_clock::Judge(run.AsReadings(), kCounterKilohertz, idle);
  };
  struct Case {
    Verdict verdict;
    const shared_core::CaseInLine (&cases)[3];
    const char* line;
  };
  const Case cases[] = {
      // Against the range, how far off both its ends: 3.65 and 4.14 GHz.
      {judged(kSlowThroughout, kEpycIdle), none,
       "the core ran at 3.43 GHz, 6% below the 3.65 to 4.14 GHz this processor reaches when "
       "idle: every figure may read 6% to 21% high"},
      {judged(kSlowThroughout, {3640, 3650}), none,
       "the core ran at 3.43 GHz, 6% below the 3.64 to 3.65 GHz this processor reaches when "
       "idle: every figure may read about 6% high"},
      {judged(kQuiet, {3500, 3690}), none,
       "the core ran at 3.87 GHz, 5% above the 3.50 to 3.69 GHz this processor reaches when "
       "idle: every figure may read 5% to 10% low"},
      {judged(kSlowFromPass5, kEpycIdle), one,
       "the core ran at 3.75 GHz during passes 5 to 8, 4% below the 3.93 GHz it ran at in pass "
       "3: every figure of those passes may read about 5% high; it moved the mean of StrStrI by "
       "30.0% against its other passes"},
  };
  for (const Case& c : cases) EXPECT_EQ(Said(c.verdict, c.cases), c.line);
}

}  // namespace
