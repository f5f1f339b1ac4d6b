// A gauge of how much of its core the process gets, read between the measurements. Two loops
// of the same instruction count: one bound by the rate at which the core takes jumps, which a
// second hardware thread running on the same core takes about half of, and one bound by the
// latency of a chain of adds, which such sharing hardly touches. Both times move alike with the
// core's clock, so the ratio of the two reads the sharing alone, and the latency loop's time
// reads the clock.
//
// The host of a virtual machine runs other work on the other hardware thread of the core
// without telling the guest: no steal time, no context switch, no move of processor. On an
// AMD EPYC of family 26, model 2, the throughput loop then takes 1.9 to 2.2 times as long,
// and the report's cases 1.04 to 2.2 times, while the latency loop moves by a percent or two.
#pragma once

#include <cstdint>

namespace platform {

// Per loop run: about 5 microseconds for the latency loop at 3.5 GHz.
inline constexpr uint32_t kGaugeLoopIterations = 1000;
// The latency loop's core cycles: its 16 adds an iteration wait one cycle each for the one
// before, and the decrement and branch run beside them. Its ticks against these give the
// core's clock against the counter's.
inline constexpr int64_t kGaugeLatencyCycles = 16 * int64_t{kGaugeLoopIterations};
// Each reading keeps the fastest of this many runs of each loop: a run that an interrupt or a
// reschedule lengthened is never the fastest of five.
inline constexpr int kGaugeRuns = 5;

struct GaugeReading {
  int32_t throughputTicks;  // the fastest run of the throughput loop, in time-stamp ticks
  int32_t latencyTicks;     // the fastest run of the latency loop
  int64_t costTicks;        // what the whole reading took
};

// Both loops kGaugeRuns times, alternating; outside any timed span.
GaugeReading ReadCoreGauge();

// The time-stamp counter after every earlier instruction has completed; no later one starts
// before it is read.
uint64_t FencedTimeStamp();

// The two loops, iterations times each (at least 1): 8 adds on four registers, each followed by
// a jump to the next instruction; and 16 adds on one register. Both end in a decrement and a
// conditional branch back, 18 instructions an iteration.
void GaugeThroughputLoop(uint32_t iterations);
void GaugeLatencyLoop(uint32_t iterations);

}  // namespace platform
