#include "driver/harness.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace {

// k / n rounded to nearest, ties to even, in exact integer arithmetic. |2r| < 2^32 cannot
// overflow, and neither can the adjusted quotient, since |k / n| <= |k| for n >= 1.
int64_t RoundHalfEven(int64_t k, int32_t n) {
  int64_t quotient = k / n;
  const int64_t twiceRemainder = 2 * (k % n);
  const int64_t magnitude = twiceRemainder < 0 ? -twiceRemainder : twiceRemainder;
  if (magnitude > n || (magnitude == n && quotient % 2 != 0)) quotient += k < 0 ? -1 : 1;
  return quotient;
}

int64_t DivideOnX87(int64_t k, int32_t n) {
  int64_t value = k;
  const int32_t divisor = n;
  platform::DivideRoundedX87(value, divisor);
  return value;
}

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int32_t kDivisors[] = {1, 3, 7, 100, 10000, 2147483647};

TEST(DivideRoundedX87, RoundsToNearestWithTiesToEven) {
  struct Case {
    int64_t k;
    int32_t n;
    int64_t expected;
  };
  const Case cases[] = {
      {15000, 10000, 2},
      {25000, 10000, 2},
      {25001, 10000, 3},
      {5000, 10000, 0},
      {4999, 10000, 0},
      {-15000, 10000, -2},
      {-25000, 10000, -2},
      {250, 100, 2},
      {350, 100, 4},
      {-350, 100, -4},
      {0, 7, 0},
      {kMax, 1, kMax},
      {kMin, 1, kMin},
      {kMin + 1, 1, kMin + 1},
      // Ties far from zero, where a 53-bit double would already have lost them.
      {9223372036854765000, 10000, 922337203685476},
      {9223372036854755000, 10000, 922337203685476},
      {-9223372036854765000, 10000, -922337203685476},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.k, c.n), c.expected) << c.k << " / " << c.n << " (reference)";
    EXPECT_EQ(DivideOnX87(c.k, c.n), c.expected) << c.k << " / " << c.n;
  }
}

TEST(DivideRoundedX87, MatchesExactRoundingAtTheEndsOfTheRange) {
  for (int32_t n : kDivisors) {
    for (int64_t offset = 0; offset < 64; ++offset) {
      for (int64_t k : {kMax - offset, kMin + offset, offset, -offset}) {
        EXPECT_EQ(DivideOnX87(k, n), RoundHalfEven(k, n)) << k << " / " << n;
      }
    }
  }
}

TEST(DivideRoundedX87, MatchesExactRoundingOnRandomDividends) {
  std::mt19937_64 random(20261221);
  for (int i = 0; i < 200000; ++i) {
    const int32_t n = i % 2 ? kDivisors[i % 6] : static_cast<int32_t>(random() >> 33) + 1;
    // Exact halves and near-halves as often as arbitrary values.
    int64_t k = static_cast<int64_t>(random());
    if (i % 3 == 0 && n % 2 == 0) k = (k / n) * n + n / 2 - static_cast<int64_t>(i % 5) + 2;
    ASSERT_EQ(DivideOnX87(k, n), RoundHalfEven(k, n)) << k << " / " << n;
  }
}

int32_t gCalls;

TEST(MeasureCycles, CallsTheRoutineLoopCountTimesAndKeepsTheLastResult) {
  for (int32_t loopCount : {1, 2, 7, 10000}) {
    gCalls = 0;
    volatile int32_t lastResult = -1;
    harness::MeasureCycles(
        loopCount, [] { return ++gCalls * 3; }, lastResult);
    EXPECT_EQ(gCalls, loopCount);
    EXPECT_EQ(lastResult, loopCount * 3);
  }
}

TEST(MeasureCycles, StoresAPointerResultAsItsLow32Bits) {
  static const char kText[] = "text";
  volatile int32_t lastResult = 0;
  harness::MeasureCycles(
      3, [] { return kText + 2; }, lastResult);
  EXPECT_EQ(lastResult, static_cast<int32_t>(reinterpret_cast<uintptr_t>(kText + 2)));
}

}  // namespace
