// How fast the core ran during each pass, from the core gauge's latency loop (a chain of adds,
// one core cycle each) against the time-stamp counter, whose rate does not follow the core's
// clock: a core that runs slower than it can makes every figure of its passes read high by the
// same factor. Pure, so that the rule can be tested, and replayed, on readings of real runs.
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
// unshared run on the measured processor the passes' clocks lay within 2% of each other.
inline constexpr int64_t kOffLimitPercent = 3;
// A line that cannot tell the cases apart (fewer than two passes at the reference's clock)
// speaks of every figure, and takes a clock further off: between 3% and 4%, in 330 runs of an
// audit, the runs' figures followed the clock too loosely (r = 0.70 between the clock and the
// run's slowdown) for such a line to say more than their spread does, and half its cases lay
// within 2% of their steady figures.
inline constexpr int64_t kEveryFigureLimitPercent = 4;

struct Verdict {
  PassSet off;                 // passes whose clock lay more than the limit off the reference
  int direction;               // -1 where they ran slower, +1 faster, 0 where none did
  int64_t referenceMegahertz;  // the run's fastest pass's, or the end of the idle range it left
  int referencePass;           // that pass, -1 where the reference is an end of the idle range
  int64_t offMegahertz;        // the median clock of the passes off
  bool perCase;  // enough passes at the reference's clock (2) to tell each case's figure there
  shared_core::ClockRange idle;  // the processor's, {0, 0} where it is not known
};

// A boundary reads as its faster reading: the fastest of a reading's runs is never slowed by an
// interrupt, and a slower neighbour reading is one that the clock's change reached.
constexpr int64_t BoundaryMegahertz(const Readings& readings, int boundary,
                                    int64_t counterKilohertz) {
  const shared_core::Boundary pair = shared_core::BoundaryBefore(readings, boundary);
  return std::max(shared_core::ClockMegahertz(pair.earlier.latencyTicks, counterKilohertz),
                  shared_core::ClockMegahertz(pair.later.latencyTicks, counterKilohertz));
}

// A pass reads as its slower boundary: a change of clock that began or ended during it reached
// part of its measurements.
constexpr int64_t PassMegahertz(const Readings& readings, int pass, int64_t counterKilohertz) {
  return std::min(BoundaryMegahertz(readings, pass, counterKilohertz),
                  BoundaryMegahertz(readings, pass + 1, counterKilohertz));
}

// Which way a pass's clock lies from the reference, beyond the limit: -1, +1, or 0 within it.
constexpr int OffDirection(int64_t megahertz, int64_t reference) {
  if (megahertz * 100 < reference * (100 - kOffLimitPercent)) return -1;
  if (megahertz * 100 > reference * (100 + kOffLimitPercent)) return 1;
  return 0;
}

// The reference is the run's fastest pass: a run is measured against the clock it showed it
// could reach, since a host that moves the clock between runs leaves no one clock a run should
// have run at. Where the processor's idle range is known (its ends above 0) and that pass lies
// outside it, the end it left stands in, so that a run slow or fast throughout shows: passes
// off then lie beyond that end. Elsewhere only a slower stretch within the run shows. A
// counter's rate of 0 (not measured) judges nothing.
constexpr Verdict Judge(const Readings& readings, int64_t counterKilohertz,
                        shared_core::ClockRange idle) {
  const Verdict none = {0, 0, 0, -1, 0, false, idle};
  if (counterKilohertz <= 0) return none;
  Verdict verdict = none;
  int64_t passMegahertz[kPasses] = {};
  for (int pass = 0; pass < kPasses; ++pass) {
    passMegahertz[pass] = PassMegahertz(readings, pass, counterKilohertz);
    if (verdict.referencePass < 0 || passMegahertz[pass] > passMegahertz[verdict.referencePass]) {
      verdict.referencePass = pass;
    }
  }
  verdict.referenceMegahertz = passMegahertz[verdict.referencePass];
  if (verdict.referenceMegahertz <= 0) return none;
  int direction = -1;
  if (idle.lowMegahertz > 0 && verdict.referenceMegahertz < idle.lowMegahertz) {
    verdict.referenceMegahertz = idle.lowMegahertz;
    verdict.referencePass = -1;
  } else if (idle.highMegahertz > 0 && verdict.referenceMegahertz > idle.highMegahertz) {
    verdict.referenceMegahertz = idle.highMegahertz;
    verdict.referencePass = -1;
    direction = 1;
  }

  int64_t off[kPasses] = {};
  int count = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    if (OffDirection(passMegahertz[pass], verdict.referenceMegahertz) != direction) continue;
    verdict.off |= PassSet{1} << pass;
    off[count++] = passMegahertz[pass];
  }
  const Verdict within = {0, 0, verdict.referenceMegahertz, verdict.referencePass, 0, false, idle};
  if (count == 0) return within;
  // Insertion sort: a library sort of a prefix draws a false array-bounds warning from GCC 12.
  for (int i = 1; i < count; ++i) {
    for (int j = i; j > 0 && off[j - 1] > off[j]; --j) std::swap(off[j - 1], off[j]);
  }
  verdict.direction = direction;
  verdict.offMegahertz =
      count % 2 != 0 ? off[count / 2] : (off[count / 2 - 1] + off[count / 2]) / 2;
  verdict.perCase = kPasses - count >= 2;
  const int64_t apart = direction * (verdict.offMegahertz - verdict.referenceMegahertz);
  if (!verdict.perCase && apart * 100 <= verdict.referenceMegahertz * kEveryFigureLimitPercent) {
    return within;
  }
  return verdict;
}

// Whether the clock's line names the case: its mean lies more than the moved limit from its
// other passes, in the direction the clock moved the figures (a slower clock, higher figures).
constexpr bool Named(const shared_core::CaseEffect& effect, int direction) {
  return effect.known && -direction * effect.permille > disturbance::kMovedLimitPercent * 10;
}

// One case as the clock's line sees it: its mean against the passes the line does not speak of.
constexpr shared_core::CaseInLine CaseInLine(const Verdict& verdict, const char* name,
                                             const disturbance::PassFigures& figures) {
  const shared_core::CaseEffect effect = shared_core::EffectOnMean(figures, verdict.off);
  return {name, Named(effect, verdict.direction), effect.permille};
}

// How far one clock lies from another, in percent of the other, rounded. A figure in counter
// ticks grows as the clock falls: at clock it reads PercentApart(reference, clock) off.
constexpr int64_t PercentApart(int64_t value, int64_t base) {
  const int64_t apart = value > base ? value - base : base - value;
  return (apart * 100 + base / 2) / base;
}

// The line, after "warning: ", for a verdict with passes off. Against a pass of the run: "the
// core ran at 3.75 GHz during passes 5 to 8, 4% below the 3.93 GHz it ran at in pass 3: every
// figure of those passes may read about 5% high"; against the processor's idle range, how far
// off its two ends: "the core ran at 3.43 GHz, 6% below the 3.65 to 4.14 GHz this processor
// reaches when idle: every figure may read 6% to 21% high".
template <size_t CaseCount, typename Say>
void SayVerdict(const Verdict& verdict, const shared_core::CaseInLine (&cases)[CaseCount],
                Say say) {
  const PassSet all = (PassSet{1} << kPasses) - 1;
  const bool everyPass = (verdict.off & all) == all;
  const int64_t reference = verdict.referenceMegahertz;
  const int64_t clock = verdict.offMegahertz;
  say("the core ran at ");
  say(shared_core::Fraction(clock).text);
  say(" GHz");
  if (!everyPass) {
    say(" during ");
    shared_core::SayPasses(verdict.off, say);
  }
  say(", ");
  say(shared_core::Decimal(PercentApart(clock, reference)).text);
  say(verdict.direction < 0 ? "% below the " : "% above the ");
  const int64_t nearer = PercentApart(reference, clock);
  int64_t further = nearer;
  if (verdict.referencePass >= 0) {
    say(shared_core::Fraction(reference).text);
    say(" GHz it ran at in pass ");
    say(shared_core::Decimal(verdict.referencePass + 1).text);
  } else {
    say(shared_core::Fraction(verdict.idle.lowMegahertz).text);
    say(" to ");
    say(shared_core::Fraction(verdict.idle.highMegahertz).text);
    say(" GHz this processor reaches when idle");
    further = PercentApart(
        verdict.direction < 0 ? verdict.idle.highMegahertz : verdict.idle.lowMegahertz, clock);
  }
  say(": every figure");
  if (!everyPass) say(" of those passes");
  say(" may read ");
  if (further == nearer) say("about ");
  say(shared_core::Decimal(nearer).text);
  if (further != nearer) {
    say("% to ");
    say(shared_core::Decimal(further).text);
  }
  say(verdict.direction < 0 ? "% high" : "% low");
  if (verdict.perCase) shared_core::SayMovedMeans(cases, "other passes", say);
}

}  // namespace core_clock
