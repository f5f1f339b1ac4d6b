#include "compare/harness/counters.hpp"

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/cpu.hpp"

namespace compare {

double gTicksPerSecond = 0;

// The ticks of 200 ms of the monotonic clock. Each end reads the clock and then the counter
// back to back; their distance, well under a microsecond, is a few parts per million of the span.
double MeasureTicksPerSecond() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point startTime = Clock::now();
  const uint64_t startTicks = platform::SerializedTimeStamp();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Clock::time_point endTime = Clock::now();
  const uint64_t endTicks = platform::SerializedTimeStamp();
  return static_cast<double>(endTicks - startTicks) /
         std::chrono::duration<double>(endTime - startTime).count();
}

void SetRates(benchmark::State& state, double bytesPerIteration) {
  const double bytes = static_cast<double>(state.iterations()) * bytesPerIteration;
  // What SetBytesProcessed sets, but for the unit: the library's own counts 2^30 bytes a G.
  state.counters["bytes_per_second"] =
      benchmark::Counter(bytes, benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
  // A rate of bytes / ticksPerSecond per second, inverted: seconds * ticksPerSecond / bytes.
  state.counters["ticks_per_byte"] = benchmark::Counter(
      bytes / gTicksPerSecond, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace compare
