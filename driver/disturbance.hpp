// The summary's mean and the signs, in a case's eight pass figures, that something else ran
// during its measurements: pure functions over the figures, so that the rules can be tested on
// figures chosen for them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace disturbance {

inline constexpr int kPasses = 8;
inline constexpr int kPassesLog2 = 3;
static_assert(1 << kPassesLog2 == kPasses);

// Passes that spread by more than this share of their mean did not measure one thing.
inline constexpr int64_t kSpreadLimitPercent = 5;
// A first pass this much above the others paid for cold caches or a slow clock.
inline constexpr int64_t kFirstPassLimitPercent = 20;

using Figures = int32_t[kPasses];

// The sum shifted right by 3: the mean rounded down, also for negative figures. The sum of
// eight 32-bit figures needs 35 bits.
constexpr int32_t MeanOfPasses(const Figures& figures) {
  int64_t sum = 0;
  for (const int32_t figure : figures) sum += figure;
  return static_cast<int32_t>(sum >> kPassesLog2);
}

struct Spread {
  bool tooWide;
  int32_t low;
  int32_t high;
  int64_t permilleOfMean;  // (high - low) against the mean, in tenths of a percent
};

// The spread is measured against the mean only when the mean is positive: a mean at or below
// zero is a routine that costs about nothing, where any jitter is a huge share of it.
constexpr Spread PassSpread(const Figures& figures) {
  const auto [low, high] = std::minmax_element(figures, figures + kPasses);
  const int64_t mean = MeanOfPasses(figures);
  const int64_t width = int64_t{*high} - *low;
  if (mean <= 0) return {false, *low, *high, 0};
  return {width * 100 > kSpreadLimitPercent * mean, *low, *high, width * 1000 / mean};
}

struct FirstPass {
  bool tooSlow;
  int32_t first;
  int32_t medianOfOthers;
  int64_t permilleAbove;  // how far the first pass lies above that median, in tenths of a percent
};

// Of passes 2 to 8, seven figures, the median is the fourth smallest. As with the spread, a
// median at or below zero gives nothing to compare with.
constexpr FirstPass FirstPassExcess(const Figures& figures) {
  constexpr int kOthers = kPasses - 1;
  int32_t others[kOthers] = {};
  std::copy(figures + 1, figures + kPasses, others);
  std::sort(others, others + kOthers);
  const int64_t first = figures[0];
  const int64_t median = others[kOthers / 2];
  if (median <= 0) return {false, figures[0], others[kOthers / 2], 0};
  return {first * 100 > (100 + kFirstPassLimitPercent) * median, figures[0],
          others[kOthers / 2], (first - median) * 1000 / median};
}

}  // namespace disturbance
