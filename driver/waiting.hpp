// Whether another process took the processor during the run, from the system's count of the
// time this process stood ready to run while another held it: read around each pass for how
// long, and around each case's measurement for whose figures it reached. A busy process beside
// a privileged run takes its share in slices that land in a few measurements of every pass, so
// a pass-by-pass view cannot tell which cases it moved. Pure, so that the rule can be tested on
// counts taken from real runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/shared_core.hpp"

namespace waiting {

using disturbance::kPasses;
using disturbance::PassFigures;
using disturbance::PassSet;

// A pass during which the process waited longer than this lost it to another process. In 320
// idle passes on the measured processor the kernel's own threads took at most 76 us of one;
// beside a busy loop on the same processor every pass waited 3.9 ms or more.
inline constexpr int64_t kWaitedLimitNanoseconds = 200000;

// Per pass, the time waited: after less before, or -1 where the system does not say.
constexpr int64_t Waited(int64_t before, int64_t after) {
  return before < 0 || after < 0 ? -1 : after - before;
}

struct Verdict {
  PassSet waited;             // passes that waited longer than the limit
  int64_t waitedNanoseconds;  // over all passes
};

constexpr Verdict Judge(const int64_t (&passWaits)[kPasses]) {
  Verdict verdict = {0, 0};
  for (int pass = 0; pass < kPasses; ++pass) {
    if (passWaits[pass] < 0) return {0, 0};
    verdict.waitedNanoseconds += passWaits[pass];
    if (passWaits[pass] > kWaitedLimitNanoseconds) verdict.waited |= PassSet{1} << pass;
  }
  return verdict;
}

// One case's measurements as the waiting reached them: its figures, its loop count and the
// time it waited inside each pass's measurement, in nanoseconds.
struct CaseWaits {
  const int32_t* figures;
  int32_t loopCount;
  const int64_t* waits;
};

// How far the waiting moved a case's mean, in thousandths; known = it waited at all. With two
// passes or more that did not wait, the mean against those passes' median, as for a shared
// core; with fewer, the waited time spread over the case's calls against its mean: all that
// can be told, and more than the figures hold where the waiting fell outside the timed loops.
constexpr shared_core::CaseEffect EffectOnMean(const CaseWaits& one, int64_t counterKilohertz) {
  PassSet reached = 0;
  int64_t waitedTicks = 0;
  PassFigures figures = {};
  for (int pass = 0; pass < kPasses; ++pass) {
    figures[pass] = one.figures[pass];
    if (one.waits[pass] <= 0) continue;
    reached |= PassSet{1} << pass;
    waitedTicks += one.waits[pass] * counterKilohertz / 1000000;
  }
  if (reached == 0) return {false, 0};
  const shared_core::CaseEffect againstOthers = shared_core::EffectOnMean(figures, reached);
  if (againstOthers.known) return againstOthers;
  const int32_t mean = disturbance::MeanOfPasses(figures);
  if (mean <= 0 || one.loopCount <= 0) return {false, 0};
  return {true, waitedTicks / kPasses / one.loopCount * 1000 / mean};
}

// The line, after "warning: ", for a verdict with passes that waited: "another process took the
// processor during all 8 passes: this process waited 52.4 ms to run; it moved the means of
// finstr and InstrCi 2s by 9.8% to 30.2%".
template <size_t CaseCount, typename Say>
void SayVerdict(const Verdict& verdict, const shared_core::CaseInLine (&cases)[CaseCount],
                Say say) {
  say("another process took the processor during ");
  shared_core::SayPasses(verdict.waited, say);
  say(": this process waited ");
  say(shared_core::Tenths(verdict.waitedNanoseconds / 100000).text);
  say(" ms to run");
  shared_core::SayMovedMeans(cases, nullptr, say);
}

}  // namespace waiting
