// Which of a pattern's bytes the vector search's scan compares, chosen by the fixed rank table
// of how often each byte value occurs in text (byte_ranks.hpp).
#pragma once

#include <cstddef>

namespace vector_search {

// What the scan compares: the bytes of the pattern at up to four offsets, ascending. When
// they are the whole pattern (2 or 3 bytes) a candidate is an occurrence; otherwise it is
// verified.
struct Plan {
  const char* pattern;
  size_t patternLength;
  size_t offsets[4];
  size_t count;   // offsets in use, 1 to 4
  bool exact;     // the offsets cover the whole pattern
  size_t rarest;  // which of the offsets holds the rarest byte
  bool rareByte;  // that byte is rare enough in text for a scan on it alone to pay
};

// The whole of a pattern of 2 or 3 bytes; otherwise its rarest byte and the rarest byte unlike
// it, or, when all its bytes are alike, its first and last. patternLength >= 2. On a short
// text only some of the pattern's places are ranked.
Plan PlanFor(const char* pattern, size_t patternLength, size_t textLength);

// For a text where two bytes pass too often (DNA, machine code, a text that repeats): the
// plan's two offsets, and the pattern's first and last places, or where one of those is taken
// already, its rarest other places. The pattern is at least 4 bytes long. Places far apart
// break up a text's short repetitions, which two neighbouring places would share.
Plan WiderPlan(const Plan& plan);

}  // namespace vector_search
