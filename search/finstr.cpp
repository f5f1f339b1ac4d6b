// finstr: a byte-at-a-time search. The scan for the pattern's first character is the hot
// path, unrolled sixteen-fold so that its backward branch runs once per sixteen bytes; each
// candidate is verified eight pattern positions per loop pass.
#include <cstdint>

#include "search/search.hpp"
#include "util/attributes.hpp"
#include "util/steps.hpp"

namespace {

using steps::ByteAt;
using steps::Unrolled;
using steps::VerifyStep;

constexpr int32_t kScanSteps = 16;
constexpr int32_t kVerifySteps = 8;

// One scan step. The comparison with the first character comes before the terminator test;
// the step ends the scan either way, leaving in stop the candidate or null for the end.
SEARCHBENCH_FORCE_INLINE inline bool ScanStep(const char* at, uint8_t first, const char*& stop) {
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
SEARCHBENCH_FORCE_INLINE inline const char* ScanForFirst(const char* at, uint8_t first) {
  for (;; at += kScanSteps) {
    const char* stop;
    if (Unrolled<kScanSteps>(
            [&](int32_t i) SEARCHBENCH_FORCE_INLINE { return ScanStep(at + i, first, stop); })) {
      return stop;
    }
  }
}

// Whether pattern occurs at candidate, whose first byte is already known to match.
SEARCHBENCH_FORCE_INLINE inline bool MatchesAt(const char* candidate, const char* pattern) {
  const char* text = candidate + 1;
  for (pattern += 1;; text += kVerifySteps, pattern += kVerifySteps) {
    bool matched;
    if (Unrolled<kVerifySteps>([&](int32_t k) SEARCHBENCH_FORCE_INLINE {
          return VerifyStep(text, pattern, k, matched);
        })) {
      return matched;
    }
  }
}

}  // namespace

int32_t finstr(int32_t start, const char* text, const char* pattern) {
  const uint8_t first = ByteAt(pattern);
  // With an empty pattern the scan would take the terminator as a candidate and the
  // verification would read past the pattern's end; it is found at start instead.
  if (first == 0) return start;
  for (const char* at = text + start;; ++at) {
    at = ScanForFirst(at, first);
    if (at == nullptr) return 0;
    if (MatchesAt(at, pattern)) return static_cast<int32_t>(at - text);
    // A failed candidate resumes at the very next byte, so overlapping occurrences are found.
  }
}
