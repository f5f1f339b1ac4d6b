// searchbench-time-away: what a case costs right after the process has been away from it.
// Each case of the plan is warmed by 10000 untimed calls, then the process spends 0, 1, 5,
// 20 or 70 ms elsewhere (a loop that touches only registers, or asleep), and then the case's
// next 100 or 10000 calls are measured with the report's harness. Figures are medians of
// several such trials, in ticks per call, with their excess over the same measurement after
// 0 ms away; the output is a Markdown table.
//
//   searchbench-time-away [TRIALS]     TRIALS per figure, 7 unless given
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "driver/harness.hpp"
#include "driver/plan.hpp"

namespace {

constexpr int32_t kWarmCalls = 10000;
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

template <typename Call>
int32_t MedianOfTrials(Call call, int32_t calls, Away away, uint32_t milliseconds, int trials) {
  std::vector<int32_t> figures;
  for (int trial = 0; trial < trials; ++trial) {
    for (int32_t i = 0; i < kWarmCalls; ++i) gResult = harness::AsResult(call());
    BeAway(away, milliseconds);
    figures.push_back(harness::MeasureCycles(calls, call, gResult));
  }
  std::nth_element(figures.begin(), figures.begin() + trials / 2, figures.end());
  return figures[trials / 2];
}

// The case's name: its pass label without " timing " and the line ends.
void PrintName(const char* passLabel) {
  const char* name = passLabel + 8;
  while (*name != '\0' && *name != '\r') std::putchar(*name++);
}

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  plan::gHaystackLength = corpus::kHaystackLength;
  plan::gShortPatternLength = static_cast<int32_t>(std::strlen(plan::kShortPattern));
  plan::gLongPatternLength = static_cast<int32_t>(std::strlen(plan::kLongPattern));
  gSpinsPerMillisecond = SpinsPerMillisecond();

  std::printf("| case | calls | away as |");
  for (const uint32_t ms : kAwayMilliseconds) std::printf(" %u ms |", ms);
  std::printf("\n|---|---|---|");
  for (size_t i = 0; i < std::size(kAwayMilliseconds); ++i) std::printf("---|");
  std::printf("\n");
  plan::ForEachCase([&](auto, const auto& row) {
    for (const int32_t calls : kMeasuredCalls) {
      for (const Away away : {Away::kWork, Away::kSleep}) {
        std::printf("| ");
        PrintName(row.passLabel);
        std::printf(" | %d | %s |", calls, away == Away::kWork ? "work" : "sleep");
        int32_t atOnce = 0;
        for (const uint32_t ms : kAwayMilliseconds) {
          const int32_t figure = MedianOfTrials(row.call, calls, away, ms, trials);
          if (ms == 0) {
            atOnce = figure;
            std::printf(" %d |", figure);
          } else {
            std::printf(" %d (%+.0f%%) |", figure, 100.0 * (figure - atOnce) / atOnce);
          }
          std::fflush(stdout);
        }
        std::printf("\n");
      }
    }
  });
  return EXIT_SUCCESS;
}
