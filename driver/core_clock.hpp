// How fast the core ran during each pass, from the core gauge's latency loop (a chain of adds,
// one core cycle each) against the time-stamp counter, whose rate does not follow the core's
// clock: a core that runs slower than it can makes every figure of its passes read high by the
// same factor. Pure, so that the rule can be tested on readings taken from real runs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "driver/shared_core.hpp"

namespace core_clock {

using disturbance::kPasses;
using disturbance::PassSet;
using shared_core::Readings;

// A pass whose core ran more than this below or above the reference is off. Within one idle,
// unshared run on the measured processor the passes' clocks lay within 2% of each other; from
// run to run, on a host busy with other work, the clock moved between 3.56 and 4.12 GHz, and
// the figures against it.
inline constexpr int64_t kOffLimitPercent = 3;
// A line that cannot tell the cases apart (fewer than two passes at the reference's clock)
// speaks of every figure, and takes a clock further off: between 3% and 4%, in 330 runs of the
// audit, the runs' figures followed the clock too loosely (r = 0.70 between the clock and the
// run's slowdown) for such a line to say more than their spread does, and half its cases lay
// within 2% of their steady figures.
inline constexpr int64_t kEveryFigureLimitPercent = 4;

struct Verdict {
  PassSet off;                 // passes whose clock lay more than the limit off the reference
  int direction;               // -1 where they ran slower, +1 faster, 0 where none did
  int64_t referenceMegahertz;  // the processor's, or the run's fastest pass's where unknown
  int referencePass;           // that pass, -1 where the reference is the processor's
  int64_t offMegahertz;        // the median clock of the passes off
  bool perCase;  // enough passes at the reference's clock (2) to tell each case's figure there
};

// A boundary reads as its faster reading: the fastest of a reading's runs is never slowed by an
// interrupt, and a slower neighbour reading is one that the clock's change reached.
constexpr int64_t BoundaryMegahertz(const Readings& readings, int boundary,
                                    int64_t counterKilohertz) {
  const shared_core::Boundary pair = shared_core::BoundaryBefore(readings, boundary);
  return std::max(shared_core::ClockMegahertz(pair.earlier.latencyTicks, counterKilohertz),
                  shared_core::ClockMegahertz(pair.later.latencyTicks, counterKilohertz));
}

// Which way a pass's clock lies from the reference, beyond the limit: -1, +1, or 0 within it.
constexpr int OffDirection(int64_t megahertz, int64_t reference) {
  if (megahertz * 100 < reference * (100 - kOffLimitPercent)) return -1;
  if (megahertz * 100 > reference * (100 + kOffLimitPercent)) return 1;
  return 0;
}

// processorMegahertz is what the processor table gives for this processor, 0 where it is not
// known: then the run's fastest pass stands in for it, and only a slower stretch within the run
// shows. Passes off in the direction most of them are off take the line; a counter's rate of 0
// (not measured) judges nothing.
constexpr Verdict Judge(const Readings& readings, int64_t counterKilohertz,
                        int64_t processorMegahertz) {
  Verdict verdict = {0, 0, processorMegahertz, -1, 0, false};
  if (counterKilohertz <= 0) return {0, 0, 0, -1, 0, false};
  // A pass reads as its slower boundary: a change of clock that began or ended during it
  // reached part of its measurements.
  int64_t passMegahertz[kPasses] = {};
  for (int pass = 0; pass < kPasses; ++pass) {
    passMegahertz[pass] = std::min(BoundaryMegahertz(readings, pass, counterKilohertz),
                                   BoundaryMegahertz(readings, pass + 1, counterKilohertz));
    if (processorMegahertz <= 0 &&
        (verdict.referencePass < 0 || passMegahertz[pass] > passMegahertz[verdict.referencePass])) {
      verdict.referencePass = pass;
    }
  }
  if (verdict.referencePass >= 0) verdict.referenceMegahertz = passMegahertz[verdict.referencePass];
  if (verdict.referenceMegahertz <= 0) return {0, 0, 0, -1, 0, false};

  int slower = 0;
  int faster = 0;
  for (const int64_t megahertz : passMegahertz) {
    const int direction = OffDirection(megahertz, verdict.referenceMegahertz);
    slower += direction < 0;
    faster += direction > 0;
  }
  if (slower == 0 && faster == 0) return verdict;
  verdict.direction = slower >= faster ? -1 : 1;
  int64_t off[kPasses] = {};
  int count = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    if (OffDirection(passMegahertz[pass], verdict.referenceMegahertz) != verdict.direction)
      continue;
    verdict.off |= PassSet{1} << pass;
    off[count++] = passMegahertz[pass];
  }
  // Insertion sort: a library sort of a prefix draws a false array-bounds warning from GCC 12.
  for (int i = 1; i < count; ++i) {
    for (int j = i; j > 0 && off[j - 1] > off[j]; --j) std::swap(off[j - 1], off[j]);
  }
  verdict.offMegahertz =
      count % 2 != 0 ? off[count / 2] : (off[count / 2 - 1] + off[count / 2]) / 2;
  verdict.perCase = kPasses - count >= 2;
  const int64_t apart = verdict.offMegahertz - verdict.referenceMegahertz;
  if (!verdict.perCase &&
      (apart < 0 ? -apart : apart) * 100 <= verdict.referenceMegahertz * kEveryFigureLimitPercent) {
    return {0, 0, verdict.referenceMegahertz, verdict.referencePass, 0, false};
  }
  return verdict;
}

// Whether the clock's line names the case: its mean lies more than the moved limit from its
// other passes, in the direction the clock moved the figures (a slower clock, higher figures).
constexpr bool Named(const shared_core::CaseEffect& effect, int direction) {
  return effect.known && -direction * effect.permille > disturbance::kMovedLimitPercent * 10;
}

// The line, after "warning: ", for a verdict with passes off: "the core ran at 3.72 GHz, 7%
// below the 4.02 GHz this processor reaches: every figure may read about 8% high". A figure in
// counter ticks grows as the clock falls, so it reads reference / clock - 1 off.
template <size_t CaseCount, typename Say>
void SayVerdict(const Verdict& verdict, const shared_core::CaseInLine (&cases)[CaseCount],
                Say say) {
  const PassSet all = (PassSet{1} << kPasses) - 1;
  const bool everyPass = (verdict.off & all) == all;
  const int64_t reference = verdict.referenceMegahertz;
  const int64_t clock = verdict.offMegahertz;
  const int64_t apart = reference > clock ? reference - clock : clock - reference;
  say("the core ran at ");
  say(shared_core::Fraction(clock).text);
  say(" GHz");
  if (!everyPass) {
    say(" during ");
    shared_core::SayPasses(verdict.off, say);
  }
  say(", ");
  say(shared_core::Decimal((apart * 100 + reference / 2) / reference).text);
  say(verdict.direction < 0 ? "% below the " : "% above the ");
  say(shared_core::Fraction(reference).text);
  if (verdict.referencePass >= 0) {
    say(" GHz it ran at in pass ");
    say(shared_core::Decimal(verdict.referencePass + 1).text);
  } else {
    say(verdict.direction < 0 ? " GHz this processor reaches"
                              : " GHz this processor reaches on most runs");
  }
  say(": every figure");
  if (!everyPass) say(" of those passes");
  say(" may read about ");
  say(shared_core::Decimal((apart * 100 + clock / 2) / clock).text);
  say(verdict.direction < 0 ? "% high" : "% low");
  if (verdict.perCase) shared_core::SayMovedMeans(cases, "other passes", say);
}

}  // namespace core_clock
