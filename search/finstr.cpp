// finstr: a byte-at-a-time search. The scan for the pattern's first character is the hot
// path, unrolled sixteen-fold so that its backward branch runs once per sixteen bytes; each
// candidate is verified eight pattern positions per loop pass.
#include <cstdint>

#include "search/search.hpp"
#include "search/steps.hpp"

namespace {

using steps::ByteAt;
using steps::VerifyStep;

constexpr int32_t kScanSteps = 16;
constexpr int32_t kVerifySteps = 8;

// One scan step. The comparison with the first character comes before the terminator test;
// the step ends the scan either way, leaving in stop the candidate or null for the end.
[[gnu::always_inline]] inline bool ScanStep(const char* at, uint8_t first, const char*& stop) {
  const uint8_t c = ByteAt(at);
  if (c == first) {
    stop = at;
    return true;
  }
  if (c == 0) {
    stop = nullptr;
    return true;
  }
  return false;
}

// The first byte at or after at that equals first, or null when the terminator comes before.
[[gnu::always_inline]] inline const char* ScanForFirst(const char* at, uint8_t first) {
  for (;; at += kScanSteps) {
    const char* stop;
    if (ScanStep(at + 0, first, stop) || ScanStep(at + 1, first, stop) ||
        ScanStep(at + 2, first, stop) || ScanStep(at + 3, first, stop) ||
        ScanStep(at + 4, first, stop) || ScanStep(at + 5, first, stop) ||
        ScanStep(at + 6, first, stop) || ScanStep(at + 7, first, stop) ||
        ScanStep(at + 8, first, stop) || ScanStep(at + 9, first, stop) ||
        ScanStep(at + 10, first, stop) || ScanStep(at + 11, first, stop) ||
        ScanStep(at + 12, first, stop) || ScanStep(at + 13, first, stop) ||
        ScanStep(at + 14, first, stop) || ScanStep(at + 15, first, stop)) {
      return stop;
    }
  }
}

// Whether pattern occurs at candidate, whose first byte is already known to match.
[[gnu::always_inline]] inline bool MatchesAt(const char* candidate, const char* pattern) {
  const char* text = candidate + 1;
  for (pattern += 1;; text += kVerifySteps, pattern += kVerifySteps) {
    bool matched;
    if (VerifyStep(text, pattern, 0, matched) || VerifyStep(text, pattern, 1, matched) ||
        VerifyStep(text, pattern, 2, matched) || VerifyStep(text, pattern, 3, matched) ||
        VerifyStep(text, pattern, 4, matched) || VerifyStep(text, pattern, 5, matched) ||
        VerifyStep(text, pattern, 6, matched) || VerifyStep(text, pattern, 7, matched)) {
      return matched;
    }
  }
}

}  // namespace

int32_t finstr(int32_t start, const char* text, const char* pattern) {
  const uint8_t first = ByteAt(pattern);
  // With an empty pattern the scan would take the terminator as a candidate and the
  // verification would read past the pattern's end.
  if (first == 0) return start;
  for (const char* at = text + start;; ++at) {
    at = ScanForFirst(at, first);
    if (at == nullptr) return 0;
    if (MatchesAt(at, pattern)) return static_cast<int32_t>(at - text);
    // A failed candidate resumes at the very next byte, so overlapping occurrences are found.
  }
}
