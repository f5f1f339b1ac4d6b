// Each x86 instruction set's instance of the generic search, for the dispatch and for the
// tests that call a set's path directly. A set's functions run only on a processor that has it
// (platform::IsaUsable).
#pragma once

#include <cstddef>

#include "vector_search/all/plan.hpp"
#include "vector_search/generic/opened.hpp"

namespace vector_search {

// Positions in a register of each set: a set's functions need at least that many,
// textLength - patternLength + 1 >= its width.
constexpr size_t kSse2Width = 16;
constexpr size_t kAvx2Width = 32;

// The opening alone: the first positions of the text compared on the pattern's first and last
// bytes, or on all of a 2- or 3-byte pattern, before any plan. patternLength >= 2.
Opened OpenSse2(const char* text, size_t textLength, const char* pattern, size_t patternLength);
Opened OpenAvx2(const char* text, size_t textLength, const char* pattern, size_t patternLength);

// The whole search, the opening inline and the planned stages out of line, for the same
// arguments as the openings.
const char* EnterSse2(const char* text, size_t textLength, const char* pattern,
                      size_t patternLength);
const char* EnterAvx2(const char* text, size_t textLength, const char* pattern,
                      size_t patternLength);

// The planned scans of the whole text. Out of line: inlined where the plan is made, the
// scan's rounds lose registers to the plan's values and read their bound from the stack.
[[gnu::noinline]] const char* ScanSse2(const char* text, size_t textLength, const Plan& plan);
[[gnu::noinline]] const char* ScanAvx2(const char* text, size_t textLength, const Plan& plan);

// A text with fewer positions than an SSE2 register holds, a byte at a time;
// 2 <= patternLength <= textLength.
const char* SearchFewPositions(const char* text, size_t textLength, const char* pattern,
                               size_t patternLength);

}  // namespace vector_search
