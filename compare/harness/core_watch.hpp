// What a run's counters say of the core it ran on, beside its figures in the JSON, so that a
// repetition taken while the core was not the process's alone can be told apart. Read outside
// the timed loop. A reading of the core's sharing by other work joins these counters here.
#pragma once

#include <benchmark/benchmark.h>

#include "platform/platform.hpp"

namespace compare {

class CoreWatch {
 public:
  // Reads the start, before the timed loop.
  CoreWatch() : start_(platform::ReadScheduleMark()) {}

  // Reads the end, after the timed loop, into the run's counters: "switches", the times the
  // system took the process off its processor meanwhile, and "moved", 1 when it ended on
  // another processor than it started on.
  void Record(benchmark::State& state) const {
    const platform::ScheduleMark end = platform::ReadScheduleMark();
    state.counters["switches"] =
        static_cast<double>(end.involuntarySwitches - start_.involuntarySwitches);
    state.counters["moved"] = end.processor != start_.processor ? 1 : 0;
  }

 private:
  platform::ScheduleMark start_;
};

}  // namespace compare
