// The rates every search's run counts: bytes_per_second over the bytes a call reads, and
// ticks_per_byte, its real time in time-stamp ticks at the rate measured at start.
#pragma once

#include <benchmark/benchmark.h>

namespace compare {

// Time-stamp ticks per second of the monotonic clock, measured at start.
extern double gTicksPerSecond;
double MeasureTicksPerSecond();

// bytes_per_second and ticks_per_byte for a run that searched bytes per iteration. The console
// shows bytes_per_second in units of 10^9 (its G), as the tables and pictures do; the JSON
// holds the plain number.
void SetRates(benchmark::State& state, double bytesPerIteration);

}  // namespace compare
