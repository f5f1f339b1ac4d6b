#include "driver/harness.hpp"

#include <gtest/gtest.h>
#include <x86intrin.h>  // __rdtsc, the plain time-stamp read

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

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

TEST(NetCount, TakesTheEmptySpanOffTheTimedOneAcrossAWrappingCounter) {
  constexpr uint64_t kTop = ~uint64_t{0};  // the counter's last value before it wraps to 0
  struct Case {
    uint64_t t0, t1, t2, t3;
    int64_t expected;
  };
  const Case cases[] = {
      {1000, 1500, 1600, 3100, 1000},
      {1000, 1500, 1600, 2100, 0},
      // The empty span longer than the timed one: a negative count, not 0.
      {1000, 3000, 3100, 3600, -1500},
      // The counter wraps inside the empty span, then inside the timed span.
      {kTop - 99, 50, 60, 400, 190},
      {kTop - 999, kTop - 799, kTop - 699, 300, 800},
      // Each span crosses a 32-bit boundary, where the low halves' borrow reaches the high ones.
      {0xfffffff0, 0x100000010, 0x1ffffffff, 0x200000100, 225},
      // Spans wider than 32 bits, one each way.
      {0, 0x100000005, 0x100000005, 0x10000000f, -4294967291},
      {7, 17, 20, 0x300000020, 12884901890},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness::NetCount(c.t0, c.t1, c.t2, c.t3), c.expected)
        << "T0 " << c.t0 << ", T1 " << c.t1 << ", T2 " << c.t2 << ", T3 " << c.t3;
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

// The tests below read real time on a shared machine, where an interrupt or a descheduling
// can land in any span. Each one checks a wide band that a broken measurement misses by orders
// of magnitude, and tries up to kAttempts times before it fails.
constexpr int kAttempts = 5;

// A call that costs a known number of ticks: it returns once the counter has moved on by
// kSpinTicks from its first reading, never sooner. The plain RDTSC, not the serialised read:
// under a hypervisor every CPUID is a trip out of the guest, which would overshoot the mark.
constexpr uint64_t kSpinTicks = 20000;

int32_t SpinForTicks() {
  const uint64_t start = __rdtsc();
  while (__rdtsc() - start < kSpinTicks) {
  }
  return 0;
}

TEST(MeasureCycles, GivesTheTicksOfOneCall) {
  // A count left undivided reads kLoopCount times as much; a lost borrow or a truncated count
  // lands far outside as well. Every call takes at least kSpinTicks; the band allows the empty
  // span's own jitter below and the call, the loop and a short interrupt above.
  constexpr int32_t kLoopCount = 100;
  constexpr int32_t kLow = kSpinTicks / 2;
  constexpr int32_t kHigh = 3 * kSpinTicks;
  std::vector<int32_t> seen;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    volatile int32_t lastResult = -1;
    const int32_t ticks = harness::MeasureCycles(
        kLoopCount, [] { return SpinForTicks(); }, lastResult);
    seen.push_back(ticks);
    if (ticks >= kLow && ticks <= kHigh) return;
  }
  ADD_FAILURE() << "ticks per call of a " << kSpinTicks << "-tick call, in " << kAttempts
                << " attempts: " << testing::PrintToString(seen) << "; expected " << kLow << " to "
                << kHigh;
}

// Ends the timed loop after its first call and makes the loop count 1, so that the division
// leaves K itself: one call's span less kEmptyIterations iterations of the empty loop.
constexpr int32_t kEmptyIterations = 1 << 22;

int32_t EndTheTimedLoopAtOnce() {
  harness::gLoopCounter = 1;
  harness::gLoopCount = 1;
  return 0;
}

TEST(MeasureCycles, TakesTheEmptyLoopOffTheTimedOne) {
  // An iteration of the empty loop is a decrement in memory and a taken branch, at least one
  // core cycle; even with the core at several times the counter's rate the empty span is
  // worth more than kEmptyIterations / 8 ticks. Without the subtraction K is positive.
  constexpr int32_t kHigh = -kEmptyIterations / 8;
  std::vector<int32_t> seen;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    volatile int32_t lastResult = -1;
    const int32_t ticks = harness::MeasureCycles(
        kEmptyIterations, [] { return EndTheTimedLoopAtOnce(); }, lastResult);
    seen.push_back(ticks);
    if (ticks <= kHigh) return;
  }
  ADD_FAILURE() << "one call less " << kEmptyIterations << " empty iterations, in " << kAttempts
                << " attempts: " << testing::PrintToString(seen) << "; expected at most " << kHigh;
}

// Pointers built from known integers: the result is their low 32 bits as a signed value,
// written out here rather than computed with the code's own cast.
uintptr_t gPointerBits;

TEST(MeasureCycles, StoresAPointerResultAsItsLow32Bits) {
  struct Case {
    uint64_t address;
    int32_t expected;
  };
  std::vector<Case> cases = {
      {0x12345678, 305419896},
      {0x9abcdef0, -1698898192},  // the sign bit set
      {0x0000fffe, 65534},
      {0xffff0001, -65535},
  };
  if (sizeof(uintptr_t) == 8) {
    // The high half is dropped, whatever it holds.
    cases.push_back({0xfedcba9812345678, 305419896});
    cases.push_back({0x000000019abcdef0, -1698898192});
    cases.push_back({0x7fffffff00000000, 0});
  }
  for (const Case& c : cases) {
    gPointerBits = static_cast<uintptr_t>(c.address);
    volatile int32_t lastResult = 0;
    harness::MeasureCycles(
        3, [] { return reinterpret_cast<const char*>(gPointerBits); }, lastResult);
    EXPECT_EQ(lastResult, c.expected) << std::hex << "address 0x" << c.address;
  }
}

}  // namespace
