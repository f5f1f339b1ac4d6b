// searchbench-time-away: what a case costs right after the process has been away from it.
// Each case of the plan is warmed by 10000 untimed calls, then the process spends 0, 1, 5,
// 20 or 70 ms elsewhere (a loop that touches only registers, or asleep), and then the case's
// next 100 or 10000 calls are measured with the report's harness. Figures are medians of
// several such trials, in ticks per call, with their excess over the same measurement after
// 0 ms away; the output is a Markdown table. Pin it to one idle processor, as the report.
//
//   searchbench-time-away [TRIALS]     TRIALS per figure, 7 unless given
#include <algorithm>
#include <array>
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

constexpr size_t kAways = std::size(kAwayMilliseconds);

// The median figure for each time away. The trials take the times away in turn, so that a
// stretch in which the machine runs slow falls on all of them alike rather than on one.
template <typename Call>
std::array<int32_t, kAways> MediansOfTrials(Call call, int32_t calls, Away away, int trials) {
  std::array<std::vector<int32_t>, kAways> figures;
  for (int trial = 0; trial < trials; ++trial) {
    for (size_t i = 0; i < kAways; ++i) {
      for (int32_t n = 0; n < kWarmCalls; ++n) gResult = harness::AsResult(call());
      BeAway(away, kAwayMilliseconds[i]);
      figures[i].push_back(harness::MeasureCycles(calls, call, gResult));
    }
  }
  std::array<int32_t, kAways> medians{};
  for (size_t i = 0; i < kAways; ++i) {
    std::nth_element(figures[i].begin(), figures[i].begin() + trials / 2, figures[i].end());
    medians[i] = figures[i][trials / 2];
  }
  return medians;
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
  for (size_t i = 0; i < kAways; ++i) std::printf("---|");
  std::printf("\n");
  plan::ForEachCase([&](auto, const auto& row) {
    for (const int32_t calls : kMeasuredCalls) {
      for (const Away away : {Away::kWork, Away::kSleep}) {
        std::printf("| ");
        PrintName(row.passLabel);
        std::printf(" | %d | %s |", calls, away == Away::kWork ? "work" : "sleep");
        const std::array<int32_t, kAways> medians = MediansOfTrials(row.call, calls, away, trials);
        std::printf(" %d |", medians[0]);
        for (size_t i = 1; i < kAways; ++i) {
          std::printf(" %d (%+.0f%%) |", medians[i],
                      100.0 * (medians[i] - medians[0]) / medians[0]);
        }
        std::fflush(stdout);
        std::printf("\n");
      }
    }
  });
  return EXIT_SUCCESS;
}
