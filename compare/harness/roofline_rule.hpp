// The rule that no search is faster than a plain read of what it must read: a figure that
// breaks it was not measured on the search it names (a call hoisted out of its loop, an answer
// returned without looking), and the run that holds it is refused. The read is timed right
// after each search's own loop, on the same text, at the length the search must read, so that
// it runs from the same level of the cache on a core in the same state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compare/harness/repetitions.hpp"
#include "compare/workloads/workloads.hpp"

namespace compare {

// How far a search may seem to outrun the read before it is refused: two equal reads differ by
// noise.
inline constexpr int kRooflineMarginPercent = 10;

// The bytes any search must read to give its answer, which the rule judges. Up to the end of
// the last match it reports (the first, for a first match); where it then goes on (counting) or
// finds none, one byte for each position left where a match could start, the least a search
// that looks at every position reads: an absent needle about as long as the text has few.
// lastMatch is the offset of that match, -1 for none.
double MustRead(size_t textLength, size_t patternLength, int64_t lastMatch, Mode mode);

// What the rule needs of one search.
struct TimedSearch {
  std::string runName;
  std::string engine;
  double bytesPerCall;  // what its rate counts
  double mustRead;
  double nanoseconds;      // a call, by the median rule
  double readNanoseconds;  // the fastest read of mustRead bytes of its text; 0 when none ran
};

// The rule's verdict on one search.
struct RooflineVerdict {
  std::string runName;
  double mustRead;
  double readNanoseconds;       // 0 where no read ran beside it: then it is not judged
  double boundBytesPerSecond;   // its rate, had it taken as long as the read: bytesPerCall over it
  bool refused;                 // faster than the read by more than the margin
  std::string line;             // for a refused one, the line that names it and the read
};

RooflineVerdict Judged(const TimedSearch& search);

// The verdict on every Corpus and Text search the run timed, in the order registered, by the
// summaries of their runs (by run name) and the reads timed beside them.
std::vector<RooflineVerdict> RooflineVerdicts(const std::map<std::string, Summary>& summaries,
                                              const std::map<std::string, std::string>& runNames);

// The verdicts as the JSON object the run's context hands to the scripts.
nlohmann::ordered_json RooflineJson(const std::vector<RooflineVerdict>& verdicts);

}  // namespace compare
