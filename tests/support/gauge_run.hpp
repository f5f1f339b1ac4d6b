// A run's gauge readings as SEARCHBENCH_SHOW_GAUGE=1 lists them, for the tests of the rules that
// read them.
#pragma once

#include "driver/shared_core.hpp"

namespace gauge_run {

// Start, pass 1 before, pass 1 after, pass 2 before ..., end, as the gauge's line shows them:
// each the throughput loop's ticks and the latency loop's.
struct GaugeRun {
  shared_core::Reading inOrder[2 * shared_core::kPasses + 2];

  shared_core::Readings AsReadings() const {
    shared_core::Readings readings = {};
    readings.start = inOrder[0];
    for (int pass = 0; pass < shared_core::kPasses; ++pass) {
      readings.before[pass] = inOrder[1 + 2 * pass];
      readings.after[pass] = inOrder[2 + 2 * pass];
    }
    readings.end = inOrder[2 * shared_core::kPasses + 1];
    return readings;
  }
};

}  // namespace gauge_run
