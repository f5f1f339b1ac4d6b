// The summary's mean and the rules that flag a disturbed case, on pass figures chosen at and
// around their limits.
#include "driver/disturbance.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using disturbance::Figures;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(MeanOfPasses, IsTheSignedSumShiftedRightBy3) {
  struct Case {
    Figures figures;
    int32_t mean;
  };
  const Case cases[] = {
      {{15, 0, 0, 0, 0, 0, 0, 0}, 1},
      {{8, 0, 0, 0, 0, 0, 0, 0}, 1},
      {{7, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{2306, 2395, 2400, 2390, 2411, 2398, 2402, 2401}, 2387},
      // Below zero the shift rounds down, as it does above; the unsigned sum gave 536870911.
      {{1, -2, 0, 0, 0, 0, 0, 0}, -1},
      {{-8, 0, 0, 0, 0, 0, 0, 0}, -1},
      {{-9, 0, 0, 0, 0, 0, 0, 0}, -2},
      {{-3, -3, -3, -3, -3, -3, -3, -3}, -3},
      // Sums beyond 32 bits, which a 32-bit total wraps.
      {{kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax}, kMax},
      {{kMin, kMin, kMin, kMin, kMin, kMin, kMin, kMin}, kMin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(disturbance::MeanOfPasses(c.figures), c.mean) << c.figures[0] << ", " << c.figures[1];
  }
}

TEST(PassSpread, FlagsPassesThatSpreadByMoreThan5PercentOfTheirMean) {
  struct Case {
    Figures figures;
    bool tooWide;
    int32_t low;
    int32_t high;
    int64_t permille;
  };
  const Case cases[] = {
      // Mean 1000: a spread of 50 is the limit itself, 51 is past it.
      {{1000, 1000, 1000, 1000, 1000, 1000, 975, 1025}, false, 975, 1025, 50},
      {{1000, 1000, 1000, 1000, 1000, 1000, 975, 1026}, true, 975, 1026, 51},
      {{5890, 6312, 6100, 6100, 6100, 6100, 6100, 6100}, true, 5890, 6312, 69},
      {{7, 7, 7, 7, 7, 7, 7, 7}, false, 7, 7, 0},
      // A mean at or below zero has no share to speak of, however wide the passes.
      {{-3, 2, 0, 1, -1, 0, 0, 1}, false, -3, 2, 0},
      {{-100, -50, -80, -70, -90, -60, -75, -65}, false, -100, -50, 0},
      {{kMin, kMax, 0, 0, 0, 0, 0, 0}, false, kMin, kMax, 0},
  };
  for (const Case& c : cases) {
    const disturbance::Spread spread = disturbance::PassSpread(c.figures);
    EXPECT_EQ(spread.tooWide, c.tooWide) << c.low << " to " << c.high;
    EXPECT_EQ(spread.low, c.low);
    EXPECT_EQ(spread.high, c.high);
    EXPECT_EQ(spread.permilleOfMean, c.permille) << c.low << " to " << c.high;
  }
}

TEST(FirstPassExcess, FlagsAFirstPassMoreThan20PercentAboveTheMedianOfTheOthers) {
  struct Case {
    Figures figures;
    bool tooSlow;
    int32_t median;
    int64_t permille;
  };
  const Case cases[] = {
      // The others sorted: 90 95 100 100 100 110 900; their median is 100.
      {{120, 100, 900, 95, 100, 110, 90, 100}, false, 100, 200},
      {{121, 100, 900, 95, 100, 110, 90, 100}, true, 100, 210},
      // The median, not the mean, of the others: one slow later pass does not hide it.
      {{2300, 1000, 1000, 1000, 1000, 1000, 1000, 9000}, true, 1000, 1300},
      {{1000, 1000, 1000, 1000, 1000, 1000, 1000, 9000}, false, 1000, 0},
      // A fast first pass is no disturbance.
      {{500, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, false, 1000, -500},
      // Nothing to compare with at or below zero.
      {{50, 0, 0, 0, -1, 1, 0, 0}, false, 0, 0},
      {{kMax, 1, 1, 1, 1, 1, 1, 1}, true, 1, int64_t{kMax - 1} * 1000},
  };
  for (const Case& c : cases) {
    const disturbance::FirstPass first = disturbance::FirstPassExcess(c.figures);
    EXPECT_EQ(first.tooSlow, c.tooSlow) << c.figures[0];
    EXPECT_EQ(first.first, c.figures[0]);
    EXPECT_EQ(first.medianOfOthers, c.median) << c.figures[0];
    EXPECT_EQ(first.permilleAbove, c.permille) << c.figures[0];
  }
}

}  // namespace
