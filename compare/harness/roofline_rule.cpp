/*
 * Judges timed searches against the plain read timed beside them. RooflineVerdicts joins each
 * search's median with its registered facts and read time, and passes them to Judged, which sets
 * the bound and the refusal; RooflineJson then writes the verdicts out. MustRead stands apart: it
 * works out the byte count from the lengths and the last match. A read time of zero means "not
 * judged" all the way through.
 */
#include "compare/harness/roofline_rule.hpp"

#include <cstdio>

#include "compare/harness/registry.hpp"

namespace compare {
namespace {

std::string Nanoseconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ns", value);
  return text;
}

}  // namespace

// For a text of 100 and a pattern of 5 with its last match at 20, end is 25. A first-match search
// must read those 25; a counting one has 96 - 25 = 71 starts left, so 96 in all. With no match,
// end is 0 and the answer is again 96. The lengths are unsigned, so both comparisons come before
// the subtraction: a pattern longer than the text, or a match at the very end, leaves no positions
// instead of wrapping round.
double MustRead(size_t textLength, size_t patternLength, int64_t lastMatch, Mode mode) {
  const size_t end = lastMatch < 0 ? 0 : static_cast<size_t>(lastMatch) + patternLength;
  if (lastMatch >= 0 && mode == Mode::kFirst) return static_cast<double>(end);
  // The positions at or after end where a match could start: end to textLength - patternLength.
  const size_t positions =
      textLength >= patternLength && textLength - patternLength + 1 > end
          ? textLength - patternLength + 1 - end
          : 0;
  return static_cast<double>(end + positions);
}

RooflineVerdict Judged(const TimedSearch& search) {
  RooflineVerdict verdict = {.runName = search.runName,
                             .mustRead = search.mustRead,
                             .readNanoseconds = search.readNanoseconds,
                             .boundBytesPerSecond = 0,
                             .refused = false,
                             .line = ""};
  // Leaves before the division by the read time; the verdict stays unrefused with a bound of 0,
  // which RooflineJson writes as null.
  if (search.readNanoseconds <= 0) return verdict;
  // Bytes per nanosecond times 1e9: 1000 bytes in 50 ns is 2e10 bytes a second.
  verdict.boundBytesPerSecond = search.bytesPerCall / search.readNanoseconds * 1e9;
  // The margin is laid on the search's time: against a read of 110 ns, a search of 99 ns is
  // refused (10890 < 11000), while one of exactly 100 ns passes.
  verdict.refused =
      search.nanoseconds * (100 + kRooflineMarginPercent) < search.readNanoseconds * 100;
  if (verdict.refused) {
    // The byte count is cast to an integer because to_string would print a double with six
    // decimals.
    verdict.line = "refused " + search.runName + " (engine " + search.engine + "): " +
                   Nanoseconds(search.nanoseconds) + " a call is faster than the " +
                   Nanoseconds(search.readNanoseconds) + " a plain read of the " +
                   std::to_string(static_cast<long long>(search.mustRead)) +
                   " bytes it must read took beside it";
  }
  return verdict;
}

std::vector<RooflineVerdict> RooflineVerdicts(const std::map<std::string, Summary>& summaries,
                                              const std::map<std::string, std::string>& runNames) {
  std::vector<RooflineVerdict> verdicts;
  ForEachTimedSearch(summaries, runNames,
                     [&](const Registration& registration, const std::string& runName,
                         const Summary& summary) {
                       const BenchmarkFacts& facts = registration.facts;
                       // bytesPerCall is dereferenced unchecked, so ForEachTimedSearch must hand
                       // over only registrations that have it; a missing mustRead becomes 0, which
                       // alters the reported count but not the refusal.
                       verdicts.push_back(Judged({.runName = runName,
                                                  .engine = facts.engine,
                                                  .bytesPerCall = *facts.bytesPerCall,
                                                  .mustRead = facts.mustRead.value_or(0),
                                                  .nanoseconds = summary.realNanoseconds,
                                                  .readNanoseconds = registration.readNanoseconds}));
                     });
  return verdicts;
}

nlohmann::ordered_json RooflineJson(const std::vector<RooflineVerdict>& verdicts) {
  // Made an object explicitly, so that no verdicts give {} and not null.
  nlohmann::ordered_json each = nlohmann::ordered_json::object();
  for (const RooflineVerdict& verdict : verdicts) {
    if (verdict.readNanoseconds <= 0) {
      // The null bound lets a reader tell a search that was not judged from one that passed, as
      // both have refused false.
      each[verdict.runName] = {{"bound", nullptr},
                               {"bound_bytes_per_second", nullptr},
                               {"refused", false}};
      continue;
    }
    each[verdict.runName] = {{"bound", "read"},
                             {"bound_bytes_per_second", verdict.boundBytesPerSecond},
                             {"must_read", verdict.mustRead},
                             {"read_time", verdict.readNanoseconds},
                             {"refused", verdict.refused}};
  }
  return {{"margin_percent", kRooflineMarginPercent},
          {"rule",
           "refused: a search whose median time a call is below that of the fastest plain read "
           "of the bytes it must read, timed beside it, by more than the margin; "
           "bound_bytes_per_second is its rate had it taken that long"},
          {"verdicts", each}};
}

}  // namespace compare
