// The summary's mean, and whether something that ran beside the measurements moved it: pure
// functions over a case's eight pass figures, so that the rules can be tested on figures
// chosen for them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace disturbance {

inline constexpr int kPasses = 8;
inline constexpr int kPassesLog2 = 3;
static_assert(1 << kPassesLog2 == kPasses);

// A mean further than this from the median of its passes was moved by some of them. In 20 runs
// on one idle core, three cases in four had their mean within 1.3% of that median and the
// median within 1.5% of its value over all the runs; nine in ten, within 4% and 2.5%.
inline constexpr int64_t kMovedLimitPercent = 5;
// From this many interrupted passes on, the median itself may be one of them: of eight passes,
// the two in the middle are both uninterrupted only when at most three were interrupted.
inline constexpr int kInterruptedLimit = 4;

// A case's figure of every pass, in pass order.
using PassFigures = int32_t[kPasses];
// One bit per pass, bit 0 for the first.
using PassSet = uint32_t;

// The sum shifted right by 3: the mean rounded down, also for negative figures. The sum of
// eight 32-bit figures needs 35 bits.
constexpr int32_t MeanOfPasses(const PassFigures& figures) {
  int64_t sum = 0;
  for (const int32_t figure : figures) sum += figure;
  return static_cast<int32_t>(sum >> kPassesLog2);
}

// The mean of the fourth and fifth smallest, rounded down: what most passes read, whatever
// three of them did.
constexpr int32_t MedianOfPasses(const PassFigures& figures) {
  int32_t sorted[kPasses] = {};
  std::copy(figures, figures + kPasses, sorted);
  std::sort(sorted, sorted + kPasses);
  return static_cast<int32_t>((int64_t{sorted[kPasses / 2 - 1]} + sorted[kPasses / 2]) >> 1);
}

// Signed: +1 when mean lies above median by more than the limit, -1 below, 0 within it.
constexpr int MovedDirection(int64_t mean, int64_t median) {
  if ((mean - median) * 100 > kMovedLimitPercent * median) return 1;
  if ((median - mean) * 100 > kMovedLimitPercent * median) return -1;
  return 0;
}

struct MeanCheck {
  bool moved;
  int32_t mean;
  int32_t median;
  int64_t permille;     // how far the mean lies from the median, in tenths of a percent; signed
  PassSet responsible;  // the fewest passes, furthest first, whose figures moved the mean
};

// Compared only with a positive median: at or below zero a routine costs about nothing, and
// any jitter is a huge share of it. The passes responsible are those that, read as the
// median, would have left the mean within the limit: the furthest in the mean's direction
// first, so that a pass on the other side is never blamed.
constexpr MeanCheck CheckMean(const PassFigures& figures) {
  const int32_t mean = MeanOfPasses(figures);
  const int32_t median = MedianOfPasses(figures);
  if (median <= 0) return {false, mean, median, 0, 0};
  const int64_t permille = (int64_t{mean} - median) * 1000 / median;
  const int direction = MovedDirection(mean, median);
  if (direction == 0) return {false, mean, median, permille, 0};

  int64_t sum = 0;
  for (const int32_t figure : figures) sum += figure;
  PassSet responsible = 0;
  while (MovedDirection(sum >> kPassesLog2, median) == direction) {
    int furthest = -1;
    for (int pass = 0; pass < kPasses; ++pass) {
      if ((responsible >> pass & 1) != 0) continue;
      if (furthest < 0 || (figures[pass] - int64_t{figures[furthest]}) * direction > 0) {
        furthest = pass;
      }
    }
    responsible |= PassSet{1} << furthest;
    sum += int64_t{median} - figures[furthest];
  }
  return {true, mean, median, permille, responsible};
}

// A disturbance that reached most passes alike moves the median with the mean, and only the
// system's count of interruptions can show it.
constexpr bool MedianMayBeMoved(int interruptedPasses) {
  return interruptedPasses >= kInterruptedLimit;
}

}  // namespace disturbance
