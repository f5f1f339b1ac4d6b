// searchbench-time-away: what a case costs right after the process has been away from it.
// Each case of the plan is warmed by 10000 untimed calls, then the process spends 0, 1, 5,
// 20 or 70 ms elsewhere (a loop that touches only registers, or asleep), and then the case's
// next 100 or 10000 calls are measured with the report's harness, and 10000 calls right
// after them. Figures are medians of several such trials: ticks per call of the first
// measurement, and its excess over the second; the output is a Markdown table. Pin it to one
// idle processor, as the report.
//
//   searchbench-time-away [TRIALS]     TRIALS per figure, 7 unless given
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "driver/harness.hpp"
#include "driver/plan.hpp"
#include "util/shown_text.hpp"

namespace {

constexpr int32_t kWarmCalls = 10000;
constexpr int32_t kSteadyCalls = 10000;
constexpr int32_t kMeasuredCalls[] = {100, 10000};
constexpr uint32_t kAwayMilliseconds[] = {0, 1, 5, 20, 70};

enum class Away { kWork, kSleep };

volatile int32_t gResult;
volatile uint64_t gSpinSink;

// Dependent multiplies and adds on one register: no memory, no calls, no branch but the
// loop's. A multiplying recurrence has no closed form that a compiler would put in its place.
uint64_t Spin(uint64_t iterations) {
  uint64_t x = 1;
  for (uint64_t i = 0; i < iterations; ++i) {
    x = x * 6364136223846793005u + 1442695040888963407u;
  }
  return x;
}

// Spin iterations per millisecond, from 50 ms of spinning against the monotonic clock.
uint64_t SpinsPerMillisecond() {
  using Clock = std::chrono::steady_clock;
  constexpr uint64_t kProbe = 20000000;
  uint64_t best = 0;
  for (int round = 0; round < 3; ++round) {
    const Clock::time_point start = Clock::now();
    gSpinSink = Spin(kProbe);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    best = std::max(best, static_cast<uint64_t>(kProbe / ms));
  }
  return best;
}

uint64_t gSpinsPerMillisecond;

void BeAway(Away away, uint32_t milliseconds) {
  if (milliseconds == 0) return;
  if (away == Away::kSleep) {
    platform::SleepMilliseconds(milliseconds);
  } else {
    gSpinSink = Spin(gSpinsPerMillisecond * milliseconds);
  }
}

constexpr size_t kAways = std::size(kAwayMilliseconds);

struct AwayFigure {
  int32_t ticks;         // per call, the median of the trials
  double excessPercent;  // the median of the trials' excesses
};

template <typename Value>
Value Median(std::vector<Value> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Per time away, the calls' figure and their excess over 10000 calls measured right after
// them, in the same trial, by when the excess has faded. The machine runs slow in stretches of a
// second and more; a trial lasts a tenth of that, so its own second measurement shares its stretch,
// and the trials take the times away in turn so that a stretch falls on all of them alike.
template <typename Call>
std::array<AwayFigure, kAways> FiguresAfterAway(Call call, int32_t calls, Away away, int trials) {
  std::array<std::vector<int32_t>, kAways> ticks;
  std::array<std::vector<double>, kAways> excess;
  for (int trial = 0; trial < trials; ++trial) {
    for (size_t i = 0; i < kAways; ++i) {
      for (int32_t n = 0; n < kWarmCalls; ++n) gResult = harness::AsResult(call());
      BeAway(away, kAwayMilliseconds[i]);
      const int32_t first = harness::MeasureCycles(calls, call, gResult);
      const int32_t again = harness::MeasureCycles(kSteadyCalls, call, gResult);
      ticks[i].push_back(first);
      excess[i].push_back(again > 0 ? 100.0 * (first - again) / again : 0.0);
    }
  }
  std::array<AwayFigure, kAways> figures{};
  for (size_t i = 0; i < kAways; ++i) figures[i] = {Median(ticks[i]), Median(excess[i])};
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  int trials = 7;
  if (argc > 2) {
    std::fprintf(stderr, "usage: searchbench-time-away [TRIALS]\n");
    return 2;
  }
  if (argc == 2) {
    char* end = nullptr;
    errno = 0;
    const long asked = std::strtol(argv[1], &end, 10);
    if (errno != 0 || end == argv[1] || *end != '\0' || asked < 1 || asked > INT32_MAX) {
      std::fprintf(stderr,
                   "searchbench-time-away: TRIALS must be a whole number from 1 to 2147483647, "
                   "not %s\n",
                   shown_text::Quoted(argv[1]).c_str());
      return 2;
    }
    trials = static_cast<int>(asked);
  }
  plan::MeasureLengths();
  gSpinsPerMillisecond = SpinsPerMillisecond();

  std::printf("| case | calls | away as |");
  for (const uint32_t ms : kAwayMilliseconds) std::printf(" %u ms |", ms);
  std::printf("\n|---|---|---|");
  for (size_t i = 0; i < kAways; ++i) std::printf("---|");
  std::printf("\n");
  plan::ForEachCase([&](auto, const auto& row) {
    for (const int32_t calls : kMeasuredCalls) {
      for (const Away away : {Away::kWork, Away::kSleep}) {
        std::printf("| %s | %d | %s |", row.name, calls, away == Away::kWork ? "work" : "sleep");
        for (const AwayFigure& figure : FiguresAfterAway(row.call, calls, away, trials)) {
          std::printf(" %d (%+.0f%%) |", figure.ticks, figure.excessPercent);
        }
        std::fflush(stdout);
        std::printf("\n");
      }
    }
  });
  return EXIT_SUCCESS;
}
