// The rates every search's run counts: bytes_per_second over the bytes a call reads, and
// ticks_per_byte, its real time in time-stamp ticks at the rate measured at start.
#pragma once

#include <benchmark/benchmark.h>

namespace compare {

// Time-stamp ticks per second of the monotonic clock, measured at start.
extern double gTicksPerSecond;
double MeasureTicksPerSecond();

// bytes_per_second and ticks_per_byte for a run that searched bytes per iteration.
void SetRates(benchmark::State& state, double bytesPerIteration);

}  // namespace compare
