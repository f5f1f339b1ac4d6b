// Whether another hardware thread shared the core with the measurement, from the core gauge
// read right before and right after every pass (platform/core_gauge.hpp): which passes it
// reached, how much of the core's throughput the process kept, which cases' means it moved,
// and the one line that says so. Pure, so that the rule can be tested on readings taken from
// real runs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "driver/disturbance.hpp"
#include "platform/core_gauge.hpp"

namespace shared_core {

using disturbance::kPasses;
using disturbance::PassFigures;
using disturbance::PassSet;

struct Reading {
  int32_t throughputTicks;
  int32_t latencyTicks;
};

// In the order they were taken: start, then before and after each pass, then end.
struct Readings {
  Reading start;  // before the first pass, right before the first pass's own
  Reading before[kPasses];
  Reading after[kPasses];
  Reading end;  // right after the last pass's own
};

// The two readings taken back to back between two passes (or before the first, or after the
// last), the earlier first.
struct Boundary {
  Reading earlier;
  Reading later;
};

constexpr Boundary BoundaryBefore(const Readings& readings, int pass) {
  if (pass == 0) return {readings.start, readings.before[0]};
  if (pass == kPasses) return {readings.after[kPasses - 1], readings.end};
  return {readings.after[pass - 1], readings.before[pass]};
}

// The throughput loop's time over the latency loop's, in parts per 10000: the core's clock
// drops out, and a shared core's ratio is the higher. 0 for a reading without both times.
constexpr int64_t RatioOf(const Reading& reading) {
  if (reading.throughputTicks <= 0 || reading.latencyTicks <= 0) return 0;
  return int64_t{reading.throughputTicks} * 10000 / reading.latencyTicks;
}

// The core's clock in MHz during a reading: the latency loop's cycles over its counter ticks,
// times the counter's rate. 0 for a reading or a rate not known.
constexpr int64_t ClockMegahertz(int32_t latencyTicks, int64_t counterKilohertz) {
  if (latencyTicks <= 0 || counterKilohertz <= 0) return 0;
  return (platform::kGaugeLatencyCycles * counterKilohertz + int64_t{latencyTicks} * 500) /
         (int64_t{latencyTicks} * 1000);
}

// The clock that the fastest pass of an idle, unshared run reaches on a processor, from the
// slowest such run to the fastest: the host of a virtual machine moves it anywhere in that range
// from one run to the next, and the figures with it.
struct ClockRange {
  int64_t lowMegahertz;
  int64_t highMegahertz;
};

// The ratio on an unshared core and the clock an idle, unshared core reaches, per processor: the
// front end's rate of taken jumps and the latency of an add belong to the core's design, the
// clock to the processor and the host around it.
struct UnsharedCore {
  std::string_view vendor;
  uint32_t family;
  uint32_t model;
  int64_t ratio;
  ClockRange idleClock;
  int64_t excessPercent;  // how far past the gauge's own loss a shared pass's figures may read
};
inline constexpr UnsharedCore kUnsharedCores[] = {
    // AMD EPYC, family 26, model 2, in a KVM guest: the median of the 210 unshared readings
    // (0.286 to 0.335; the middle half 0.317 to 0.319) of 50 runs on one idle CPU; the 590
    // readings of a shared core in those runs lay between 0.54 and 0.76, none between.
    // Its clock: the fastest pass of each of the 83 idle runs that the gauge read unshared
    // throughout, in three audits of 110 to 330 runs pinned to one CPU within an hour of a busy
    // day (the counter runs at 2.596 GHz); one audit alone spanned all of 3.65 to 4.14 GHz. In
    // three later audits, on a busier host, those runs reached 3.54 to 3.95 GHz: none more
    // than 3% below the range.
    // Its excess: 99 in 100 of the 2120 figures of passes read as shared, in 110 runs idle, beside
    // a busy loop, unprivileged and beside a neighbour streaming memory, lay at most 1.73 times
    // the gauge's own loss above their steady figures (the C library's searches lose about as
    // much as the gauge, Boyer-Moore a few percent; a slower clock and waiting add to it).
    {"AuthenticAMD", 26, 2, 3180, {3647, 4139}, 175},
};

// nullptr for a processor not in the table.
constexpr const UnsharedCore* FindUnsharedCore(std::string_view vendor, uint32_t family,
                                               uint32_t model) {
  for (const UnsharedCore& core : kUnsharedCores) {
    if (core.vendor == vendor && core.family == family && core.model == model) return &core;
  }
  return nullptr;
}

// 0 for a processor not in the table.
constexpr int64_t UnsharedRatio(std::string_view vendor, uint32_t family, uint32_t model) {
  const UnsharedCore* core = FindUnsharedCore(vendor, family, model);
  return core == nullptr ? 0 : core->ratio;
}

// A reading that gave the process less than this share of the reference's throughput was
// taken on a shared core. The readings of an idle core reached at least 0.94 of the unshared
// ratio, those of a shared one at most 0.59: the limit lies in the middle of the gap, so that
// a pass that was shared for only part of its readings' time still counts.
inline constexpr int64_t kSharedLimitPermille = 750;

// The share, in thousandths, of the reference's throughput that a reading of this ratio gave.
constexpr int64_t SharePermille(int64_t reference, int64_t ratio) {
  return ratio <= 0 ? 1000 : (reference * 1000 + ratio / 2) / ratio;
}

struct Verdict {
  PassSet shared;   // passes either of whose boundaries was shared
  PassSet changed;  // shared passes whose two boundaries disagree: the state changed during them
  int bestPass;     // the unshared pass whose readings gave the most throughput; -1 if none
  int worstPass;    // the shared pass whose readings gave the least; -1 if none
  int64_t shareOfBestPermille;      // the worst pass's throughput against the best pass's
  int64_t shareOfUnsharedPermille;  // against an unshared core; 0 where that is not known
  bool perCase;  // enough unshared passes (2) to tell each case's figure on an unshared core
};

// Where the processor is not known, the run's readings stand in for its unshared ratio: this
// many of the lowest are passed over. An idle, unshared core now and then gives a reading far
// below the others (0.2846 where 0.318 is typical on the measured processor), and taken alone
// it would call the boundaries around it shared.
inline constexpr int kLoneLowReadings = 2;

// The run's (kLoneLowReadings + 1)-th lowest ratio, or its lowest with fewer readings; 0 with
// none.
constexpr int64_t LowRatioOfTheRun(const Readings& readings) {
  int64_t lowest[kLoneLowReadings + 1] = {};
  int count = 0;
  for (int boundary = 0; boundary <= kPasses; ++boundary) {
    const Boundary pair = BoundaryBefore(readings, boundary);
    for (const Reading& reading : {pair.earlier, pair.later}) {
      int64_t ratio = RatioOf(reading);
      if (ratio <= 0) continue;
      // Kept sorted, the lowest first.
      for (int at = 0; at < count; ++at) {
        if (ratio < lowest[at]) std::swap(ratio, lowest[at]);
      }
      if (count <= kLoneLowReadings) lowest[count++] = ratio;
    }
  }
  return count == 0 ? 0 : lowest[count - 1 < kLoneLowReadings ? 0 : kLoneLowReadings];
}

// unsharedRatio is UnsharedRatio's value for the processor at hand, 0 when it is not known:
// then a low reading of the run stands in for it, and a run shared from start to end reads as
// unshared.
constexpr Verdict Judge(const Readings& readings, int64_t unsharedRatio) {
  const int64_t reference = unsharedRatio > 0 ? unsharedRatio : LowRatioOfTheRun(readings);
  Verdict verdict = {0, 0, -1, -1, 0, 0, false};
  if (reference == 0) return verdict;

  // A boundary was shared when both its readings were: one alone spans tens of microseconds,
  // and the one that follows a pass's last line of output alone often reads shared where no
  // measurement is (the reader of that line, woken, may run on the core's other thread). A
  // boundary reads as its less shared reading.
  bool sharedAt[kPasses + 1] = {};
  int64_t ratioAt[kPasses + 1] = {};
  for (int boundary = 0; boundary <= kPasses; ++boundary) {
    const Boundary pair = BoundaryBefore(readings, boundary);
    ratioAt[boundary] = std::min(RatioOf(pair.earlier), RatioOf(pair.later));
    sharedAt[boundary] = SharePermille(reference, ratioAt[boundary]) < kSharedLimitPermille;
  }
  // A pass was shared when either boundary around it was: sharing that began or ended during
  // it reached part of its measurements. It reads as its more shared boundary.
  int64_t passRatio[kPasses] = {};
  int unshared = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    passRatio[pass] = std::max(ratioAt[pass], ratioAt[pass + 1]);
    if (sharedAt[pass] || sharedAt[pass + 1]) {
      verdict.shared |= PassSet{1} << pass;
      if (sharedAt[pass] != sharedAt[pass + 1]) verdict.changed |= PassSet{1} << pass;
      if (verdict.worstPass < 0 || passRatio[pass] > passRatio[verdict.worstPass]) {
        verdict.worstPass = pass;
      }
    } else {
      ++unshared;
      if (verdict.bestPass < 0 || passRatio[pass] < passRatio[verdict.bestPass]) {
        verdict.bestPass = pass;
      }
    }
  }
  if (verdict.worstPass < 0) return verdict;
  const int64_t worst = passRatio[verdict.worstPass];
  if (verdict.bestPass >= 0) {
    verdict.shareOfBestPermille = SharePermille(passRatio[verdict.bestPass], worst);
  }
  if (unsharedRatio > 0) verdict.shareOfUnsharedPermille = SharePermille(unsharedRatio, worst);
  verdict.perCase = unshared >= 2;
  return verdict;
}

// How far a case's mean lies from the median of its unshared passes, in thousandths of that
// median; known only with two unshared passes or more and a median above zero.
struct CaseEffect {
  bool known;
  int64_t permille;
};

constexpr CaseEffect EffectOnMean(const PassFigures& figures, PassSet shared) {
  int32_t unshared[kPasses] = {};
  int count = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    if ((shared >> pass & 1) == 0) unshared[count++] = figures[pass];
  }
  if (count < 2) return {false, 0};
  // Insertion sort: a library sort of a prefix draws a false array-bounds warning from GCC 12.
  for (int i = 1; i < count; ++i) {
    for (int j = i; j > 0 && unshared[j - 1] > unshared[j]; --j)
      std::swap(unshared[j - 1], unshared[j]);
  }
  const int64_t median = count % 2 != 0
                             ? unshared[count / 2]
                             : (int64_t{unshared[count / 2 - 1]} + unshared[count / 2]) >> 1;
  if (median <= 0) return {false, 0};
  return {true, (disturbance::MeanOfPasses(figures) - median) * 1000 / median};
}

// A case's own line says nothing that the gauge's line does not when the passes that moved its
// mean lie on one side of the gauge's split: shared ones above the median, or unshared ones
// below a median that shared passes hold (a pass during which the sharing began or ended may be
// either). Then the gauge's line names the case and its own
// line is not written, unless those passes or its median lost the processor to another
// process, which is news of its own.
constexpr bool SaidByTheGauge(const disturbance::MeanCheck& check, PassSet interrupted,
                              bool medianMayBeMoved, PassSet shared, PassSet changed) {
  if (!check.moved || medianMayBeMoved || (check.responsible & interrupted) != 0) return false;
  if (check.permille > 0) return (check.responsible & ~shared) == 0;
  return std::popcount(shared) >= kPasses / 2 && (check.responsible & shared & ~changed) == 0;
}

// Whether the gauge's line names the case: its mean lies more than the limit above its
// unshared passes, or its own line was left to the gauge.
constexpr bool Named(const CaseEffect& effect, bool saidByTheGauge) {
  return saidByTheGauge || (effect.known && effect.permille > disturbance::kMovedLimitPercent * 10);
}

// ---- The line -----------------------------------------------------------------------

// A number as text, in a buffer of its own.
struct Number {
  char text[24];
};

constexpr Number Decimal(int64_t value) {
  Number number = {};
  char digits[24] = {};
  size_t count = 0;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t at = 0;
  if (value < 0) number.text[at++] = '-';
  while (count > 0) number.text[at++] = digits[--count];
  return number;
}

constexpr Number Prefixed(char sign, const Number& digits) {
  Number number = {};
  number.text[0] = sign;
  for (size_t at = 0; digits.text[at] != '\0'; ++at) number.text[at + 1] = digits.text[at];
  return number;
}

// Thousandths as a fraction with two decimals, rounded: 523 is "0.52".
constexpr Number Fraction(int64_t permille) {
  const int64_t hundredths = (permille + 5) / 10;
  Number number = Decimal(hundredths / 100);
  size_t at = 0;
  while (number.text[at] != '\0') ++at;
  number.text[at++] = '.';
  number.text[at++] = static_cast<char>('0' + hundredths / 10 % 10);
  number.text[at++] = static_cast<char>('0' + hundredths % 10);
  return number;
}

// Tenths as a number with one decimal, toward zero: 61 is "6.1", -61 "-6.1".
constexpr Number Tenths(int64_t tenths) {
  const int64_t magnitude = tenths < 0 ? -tenths : tenths;
  Number number = Decimal(magnitude / 10);
  if (tenths < 0) number = Prefixed('-', number);
  size_t at = 0;
  while (number.text[at] != '\0') ++at;
  number.text[at++] = '.';
  number.text[at++] = static_cast<char>('0' + magnitude % 10);
  return number;
}

// Thousandths as a percentage with one decimal, toward zero: 61 is "6.1%", -61 "-6.1%".
constexpr Number Percent(int64_t permille) {
  Number number = Tenths(permille);
  size_t at = 0;
  while (number.text[at] != '\0') ++at;
  number.text[at] = '%';
  return number;
}

// "pass 3", "passes 3 and 5", "passes 3 to 8", "passes 1, 3 and 5 to 8", "passes 1 to 4, 6
// and 7", "all 8 passes": runs of three passes or more as a range, shorter ones pass by pass.
template <typename Say>
void SayPasses(PassSet passes, Say say) {
  const PassSet all = (PassSet{1} << kPasses) - 1;
  if ((passes & all) == all) {
    say("all ");
    say(Decimal(kPasses).text);
    say(" passes");
    return;
  }
  // The items of the list, first and last pass of each.
  int first[kPasses] = {};
  int last[kPasses] = {};
  int items = 0;
  for (int pass = 0; pass < kPasses;) {
    if ((passes >> pass & 1) == 0) {
      ++pass;
      continue;
    }
    int end = pass;
    while (end + 1 < kPasses && (passes >> (end + 1) & 1) != 0) ++end;
    if (end - pass < 2) end = pass;
    first[items] = pass;
    last[items] = end;
    ++items;
    pass = end + 1;
  }
  say(items == 1 && first[0] == last[0] ? "pass " : "passes ");
  for (int item = 0; item < items; ++item) {
    if (item > 0) say(item == items - 1 ? " and " : ", ");
    say(Decimal(first[item] + 1).text);
    if (last[item] > first[item]) {
      say(" to ");
      say(Decimal(last[item] + 1).text);
    }
  }
}

// One case as a line of the run sees it.
struct CaseInLine {
  const char* name;
  bool named;
  int64_t permille;  // its mean against the passes the line does not speak of, where known
};

// "; it moved the means of A and B by 6.1% to 9.0% against their <other>" (without the last
// words where other is null), or that it moved none: the end of every line of the run that can
// tell the cases apart.
template <size_t CaseCount, typename Say>
void SayMovedMeans(const CaseInLine (&cases)[CaseCount], const char* other, Say say) {
  size_t named = 0;
  int64_t least = 0;
  int64_t most = 0;
  for (const CaseInLine& one : cases) {
    if (!one.named) continue;
    least = named == 0 ? one.permille : std::min(least, one.permille);
    most = named == 0 ? one.permille : std::max(most, one.permille);
    ++named;
  }
  if (named == 0) {
    say("; it moved no case's mean by more than ");
    say(Decimal(disturbance::kMovedLimitPercent).text);
    say("%");
    return;
  }
  say(named == 1 ? "; it moved the mean of " : "; it moved the means of ");
  size_t said = 0;
  for (const CaseInLine& one : cases) {
    if (!one.named) continue;
    if (said > 0) say(said == named - 1 ? " and " : ", ");
    say(one.name);
    ++said;
  }
  say(" by ");
  say(Percent(least).text);
  if (most != least) {
    say(" to ");
    say(Percent(most).text);
  }
  if (other == nullptr) return;
  say(named == 1 ? " against its " : " against their ");
  say(other);
}

// The line, after "warning: ", for a verdict with shared passes, in the case lines' manner: by
// effect. excessPercent is the processor table's, 0 where it is not known: "up to" is the worst
// pass's loss of throughput taken that far, a bound the measured processor's figures kept; on
// another processor the line says what the gauge's own loop lost, and no more. Passes in which
// the process waited to run hold that time too, which no bound from the gauge can know of.
template <size_t CaseCount, typename Say>
void SayVerdict(const Verdict& verdict, int64_t excessPercent, PassSet waited,
                const CaseInLine (&cases)[CaseCount], Say say) {
  say("the processor was shared during ");
  SayPasses(verdict.shared, say);
  if (verdict.changed != 0) {
    say(" (the sharing began or ended during ");
    SayPasses(verdict.changed, say);
    say(")");
  }
  say(": it gave this process ");
  int64_t share = verdict.shareOfUnsharedPermille;
  if (verdict.bestPass >= 0) {
    share = verdict.shareOfBestPermille;
    say(Fraction(verdict.shareOfBestPermille).text);
    say(" of the throughput it gave in pass ");
    say(Decimal(verdict.bestPass + 1).text);
    if (verdict.shareOfUnsharedPermille > 0) {
      say(" and ");
      say(Fraction(verdict.shareOfUnsharedPermille).text);
      say(" of an unshared core's");
    }
  } else {
    say(Fraction(verdict.shareOfUnsharedPermille).text);
    say(" of the throughput an unshared core of this processor gives");
  }
  const int64_t loss = share > 0 ? (1000 * 100 + share / 2) / share - 100 : 0;
  say("; every figure");
  if (verdict.bestPass >= 0) say(" of those passes");
  if (excessPercent > 0) {
    say(" may read up to ");
    say(Decimal((loss * excessPercent + 50) / 100).text);
    say("% high");
    if ((waited & verdict.shared) != 0) say(", more in those this process waited to run");
  } else {
    say(" may read high: the gauge's own loop took ");
    say(Decimal(loss).text);
    say("% longer");
  }
  if (verdict.perCase) SayMovedMeans(cases, "unshared passes", say);
}

}  // namespace shared_core
