/*
 * Compares the readings a CoreWatch holds from its construction with those Record takes after the
 * timed loop, and writes the outcome into the run's counters, judged against the processor's
 * unshared ratio where that is known.
 */
#include "compare/harness/core_watch.hpp"

#include <algorithm>

#include "driver/shared_core.hpp"
#include "platform/processor.hpp"

namespace compare {
namespace {

shared_core::Reading AsReading(const platform::GaugeReading& reading) {
  return {reading.throughputTicks, reading.latencyTicks};
}

}  // namespace

int64_t UnsharedCoreRatio() {
  // Worked out on the first call and kept, so later runs do not identify the processor again.
  static const int64_t ratio = [] {
    const platform::ProcessorIdentity processor = platform::IdentifyProcessor();
    return shared_core::UnsharedRatio(processor.vendor, processor.family, processor.model);
  }();
  return ratio;
}

void CoreWatch::Record(benchmark::State& state) const {
  // The gauge comes first here and last in the constructor, so the schedule marks enclose both
  // gauge readings and the loop.
  const platform::GaugeReading gauge = platform::ReadCoreGauge();
  const platform::ScheduleMark end = platform::ReadScheduleMark();
  state.counters["switches"] =
      static_cast<double>(end.involuntarySwitches - start_.involuntarySwitches);
  state.counters["moved"] = end.processor != start_.processor ? 1 : 0;
  // A run reads as the more shared of the readings around it: sharing that began or ended
  // during it reached part of its calls.
  const int64_t ratio =
      std::max(shared_core::RatioOf(AsReading(gauge_)), shared_core::RatioOf(AsReading(gauge)));
  // From parts per 10000 to a plain ratio: 12500 is recorded as 1.25.
  state.counters["core_ratio"] = static_cast<double>(ratio) / 10000;
  if (const int64_t unshared = UnsharedCoreRatio(); unshared > 0 && ratio > 0) {
    const int64_t share = shared_core::SharePermille(unshared, ratio);
    state.counters["core_share"] = static_cast<double>(share) / 1000;
    // A share exactly at the limit still counts as unshared.
    state.counters["core_shared"] = share < shared_core::kSharedLimitPermille ? 1 : 0;
  }
}

}  // namespace compare
