// What a run's counters say of the core it ran on, beside its figures in the JSON, so that a
// repetition taken while the core was not the process's alone can be told apart: read outside
// the timed loop, right before and right after it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/core_gauge.hpp"
#include "platform/platform.hpp"

namespace compare {

// The core gauge's ratio on an unshared core of this processor, in parts per 10000; 0 where it
// is not known.
int64_t UnsharedCoreRatio();

class CoreWatch {
 public:
  // Reads the start, before the timed loop: the system's count of switches, then the gauge.
  CoreWatch() : start_(platform::ReadScheduleMark()), gauge_(platform::ReadCoreGauge()) {}

  // Reads the end, after the timed loop, into the run's counters:
  //   switches     the times the system took the process off its processor meanwhile
  //   moved        1 when it ended on another processor than it started on
  //   core_ratio   the core gauge's ratio, of the more shared of its two readings
  //   core_share   the share of an unshared core's throughput that reading gave, and
  //   core_shared  1 when that share is below the gauge's limit: both only where the
  //                processor's unshared ratio is known
  void Record(benchmark::State& state) const;

 private:
  platform::ScheduleMark start_;
  platform::GaugeReading gauge_;
};

}  // namespace compare
