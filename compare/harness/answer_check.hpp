// What an engine's answer must be, worked out with the C library's memmem, and the check of
// an engine against it on texts whose matches sit at the start, in the middle, at the end, nowhere
// and everywhere, so that an engine that guesses where the workload put its match is caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "compare/engines/traits.hpp"
#include "compare/workloads/workloads.hpp"

namespace compare {

// Why the engine cannot take the search in this mode, or "" when it can.
std::string SkipReason(const EngineTraits& traits, const Search& search, Mode mode);

// The pattern an engine of that folding looks for: the capitalised one unless it is exact.
std::string_view Sought(const Search& search, Folding folding);

// The leftmost occurrence under the folding, by memmem, or -1.
int64_t ReferenceFind(std::string_view text, std::string_view pattern, Folding folding);
// The non-overlapping occurrences, each looked for behind the one before: how many, and where
// the last of them starts (-1 for none).
struct Occurrences {
  int64_t count;
  int64_t last;
};
Occurrences ReferenceOccurrences(std::string_view text, std::string_view pattern,
                                 Folding folding);
int64_t ReferenceCount(std::string_view text, std::string_view pattern, Folding folding);

// An engine's answer on one search: an offset, -1 or another negative code for none (0 for an
// engine whose traits say so); in count mode the number of matches.
using Answer = std::function<int64_t(const Search&)>;

// The engine's answer on search, as the timed loop gets it in that mode: the first offset, or the
// count of matches, calling the engine again behind each one.
template <typename Call, typename ToOffset>
int64_t CountMatches(const Search& search, Call call, ToOffset toOffset) {
  int64_t count = 0;
  Search rest = search;
  for (;;) {
    const int64_t found = toOffset(call(rest), rest);
    if (found < 0) return count;
    ++count;
    // An empty pattern matches everywhere: once is enough to show it.
    if (rest.patternLength == 0) return count;
    const size_t behind = static_cast<size_t>(found) + rest.patternLength;
    // A match said to end past the text is no answer; going on from there would read beyond it.
    if (behind > rest.textLength) return -1 - count;
    rest.text += behind;
    rest.textLength -= behind;
  }
}

// The longest text the check plants patterns in: a longer one is cut to it for those probes.
inline constexpr size_t kLongestProbe = size_t{4} << 20;

// Checks answer against the reference on search itself and on copies of its text (its first
// kLongestProbe bytes) with the pattern planted at the start, in the middle, at the end and
// every few bytes, and with a pattern that occurs nowhere. Returns "" when every answer agrees,
// else one line naming the probe, the answer and the expected one.
std::string CheckAnswers(const EngineTraits& traits, Mode mode, const Search& search,
                         const Answer& answer);

// The answer the engine should give on search: what CheckAnswers expects.
int64_t ExpectedAnswer(const EngineTraits& traits, Mode mode, const Search& search);

}  // namespace compare
