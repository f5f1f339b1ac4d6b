// The summary's mean, the median of the passes and the rules that flag a moved mean, on pass
// figures chosen at and around their limits.
#include "driver/disturbance.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using disturbance::PassFigures;

// Eight passes of this value add up to 2^34 - 8, and even the two middle ones exceed 32 bits, so
// both the mean and the median need a wider total.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The shift drops the remainder and never rounds to nearest: 15 >> 3 is 1. Below zero it differs
// from a division by 8, which truncates toward zero: -9 >> 3 is -2, while -9 / 8 is -1.
TEST(MeanOfPasses, IsTheSignedSumShiftedRightBy3) {
  struct Case {
    PassFigures figures;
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
    // The first two figures differ from row to row, so they are enough to tell which row failed.
    EXPECT_EQ(disturbance::MeanOfPasses(c.figures), c.mean) << c.figures[0] << ", " << c.figures[1];
  }
}

// With eight passes the median lies between the fourth and fifth in sorted order. The first row
// sorts to 1 through 8, so the middle two are 4 and 5 and 4.5 becomes 4. For -2 and -1 the result
// is -2, where truncation would give -1.
TEST(MedianOfPasses, IsTheMeanOfTheMiddleTwoRoundedDown) {
  struct Case {
    PassFigures figures;
    int32_t median;
  };
  const Case cases[] = {
      {{8, 1, 7, 2, 6, 3, 5, 4}, 4},
      {{1, 1, 1, 1, 2, 2, 2, 2}, 1},
      {{1, 1, 1, 2, 2, 2, 2, 2}, 2},
      // Three passes, however far off, do not reach it.
      {{3210, kMax, kMax, 2110, 2110, 2110, 2110, 2110}, 2110},
      {{-3, -2, -2, -2, -1, -1, -1, 0}, -2},
      {{kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax}, kMax},
      {{kMin, kMin, kMin, kMin, kMin, kMin, kMin, kMin}, kMin},
  };
  for (const Case& c : cases) {
    // Two rows begin with 1; their expected medians, 1 and 2, tell them apart.
    EXPECT_EQ(disturbance::MedianOfPasses(c.figures), c.median) << c.figures[0];
  }
}

// Passes 1 to 8 are bits 0 to 7 of the responsible set.
TEST(CheckMean, FlagsAMeanMovedMoreThan5PercentFromTheMedianAndThePassesThatMovedIt) {
  struct Case {
    const char* what;
    PassFigures figures;
    bool moved;
    int32_t mean;
    int32_t median;
    // The mean's signed distance from the median in thousandths of the median, fraction dropped:
    // (2628 - 2445) * 1000 / 2445 is 74. It needs 64 bits, as the last row reaches 268435455000.
    int64_t permille;
    // Stays 0 unless the mean counts as moved.
    disturbance::PassSet responsible;
  };
  // One pass raised by 8 lifts the mean by 1, so 1400 and 1408 land on either side of the limit,
  // at 1050 and 1051. In the row with 3210 and 3000, setting 3210 back to the median still leaves
  // a mean of 2221, over 5% above 2110, so both passes are named.
  const Case cases[] = {
      {"a quiet run whose passes spread by 10% around an unmoved mean",
       {2000, 2200, 2100, 2050, 2150, 2100, 2080, 2120},
       false,
       2100,
       2100,
       0,
       0},
      {"one pass 30% above the rest moves the mean by under 4%",
       {1000, 1000, 1000, 1300, 1000, 1000, 1000, 1000},
       false,
       1037,
       1000,
       37,
       0},
      {"a mean 5.0% above the median is within the limit",
       {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1400},
       false,
       1050,
       1000,
       50,
       0},
      {"5.1% is past it",
       {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1408},
       true,
       1051,
       1000,
       51,
       0x80},
      {"5.0% below is within",
       {1000, 1000, 600, 1000, 1000, 1000, 1000, 1000},
       false,
       950,
       1000,
       -50,
       0},
      {"5.1% below is past it",
       {1000, 1000, 592, 1000, 1000, 1000, 1000, 1000},
       true,
       949,
       1000,
       -51,
       0x04},
      {"a first pass at twice the others, as after an idle stretch",
       {3988, 2378, 2437, 2400, 2392, 2518, 2453, 2463},
       true,
       2628,
       2445,
       74,
       0x01},
      {"two far passes, both needed to bring the mean back",
       {2110, 3210, 2110, 2110, 2110, 3000, 2110, 2110},
       true,
       2358,
       2110,
       117,
       0x22},
      {"of two far passes, the furthest alone brings the mean back",
       {2110, 2110, 2110, 4000, 2110, 2110, 2400, 2110},
       true,
       2382,
       2110,
       128,
       0x08},
      {"a pass on the other side of the median is never blamed",
       {1000, 1000, 1000, 1000, 500, 1000, 1000, 2000},
       true,
       1062,
       1000,
       62,
       0x80},
      {"a median at or below zero gives nothing to compare with",
       {50, 0, 0, 0, -1, 1, 0, 0},
       false,
       6,
       0,
       0,
       0},
      {"a negative median either", {-100, -50, -80, -70, -90, -60, -75, 500}, false, -4, -73, 0, 0},
      {"figures at the ends of the range",
       {kMax, 1, 1, 1, 1, 1, 1, 1},
       true,
       268435456,
       1,
       268435455000,
       0x01},
  };
  for (const Case& c : cases) {
    const disturbance::MeanCheck check = disturbance::CheckMean(c.figures);
    // The checks go on after a mismatch, so one run shows every wrong field of a row.
    EXPECT_EQ(check.moved, c.moved) << c.what;
    EXPECT_EQ(check.mean, c.mean) << c.what;
    EXPECT_EQ(check.median, c.median) << c.what;
    EXPECT_EQ(check.permille, c.permille) << c.what;
    EXPECT_EQ(check.responsible, c.responsible) << c.what;
  }
}

// The argument is a count of passes, not a set of bits. Three passes moved the same way leave the
// sorted middle two among the other five; a fourth takes one of the middle places and can shift
// the median.
TEST(MedianMayBeMoved, FromFourInterruptedPassesOn) {
  EXPECT_FALSE(disturbance::MedianMayBeMoved(0));
  EXPECT_FALSE(disturbance::MedianMayBeMoved(3));
  EXPECT_TRUE(disturbance::MedianMayBeMoved(4));
  EXPECT_TRUE(disturbance::MedianMayBeMoved(8));
}

}  // namespace
