// Each x86 instruction set's instance of the generic search, for the dispatch and for the
// tests and benchmarks that take a set's path directly. A set's functions run only on a
// processor that has it (platform::IsaUsable).
#pragma once

#include <cstddef>

#include "vector_search/all/plan.hpp"
#include "vector_search/generic/outcome.hpp"

namespace vector_search {

// Positions in a register of each set. The SSE2 and AVX2 openings, entries and scans need at
// least that many, textLength - patternLength + 1 >= its width; AVX-512's take any number,
// with masked loads.
constexpr size_t kSse2Width = 16;
constexpr size_t kAvx2Width = 32;
constexpr size_t kAvx512Width = 64;

// The whole search on one set, for 1 <= patternLength <= textLength: what VectorSearch does
// on a processor whose widest set it is. plan is the pattern's (PlanFor), or null for one
// made when the search needs it.
const char* FindSse2(const char* text, size_t textLength, const char* pattern, size_t patternLength,
                     const Plan* plan);
const char* FindAvx2(const char* text, size_t textLength, const char* pattern, size_t patternLength,
                     const Plan* plan);
const char* FindAvx512(const char* text, size_t textLength, const char* pattern,
                       size_t patternLength, const Plan* plan);

// The instruction sets, as names for Entries; never defined.
struct Sse2Set;
struct Avx2Set;
struct Avx512Set;

// What each set's source compiles for itself (x86/instance.hpp), for the dispatch and for the
// tests and benchmarks that take a set's path directly.
template <typename Set>
struct Entries {
  // The opening alone: the first positions of the text compared on the pattern's first and
  // last bytes, or on all of a 2- to 4-byte pattern, before any plan. patternLength >= 2.
  static Outcome Open(const char* text, size_t textLength, const char* pattern,
                      size_t patternLength);
  // The opening inline and the planned stages out of line, for the same arguments as Open,
  // with a plan as for the Find functions.
  static const char* Enter(const char* text, size_t textLength, const char* pattern,
                           size_t patternLength, const Plan* plan);
  // The planned stages over the whole text. Out of line: inlined where the plan is made, the
  // scan's rounds lose registers to the plan's values and read their bound from the stack.
  [[gnu::noinline]] static const char* Scan(const char* text, size_t textLength, const Plan& plan);
};

// A one-byte pattern: its first 16 positions in an SSE2 register, since most of the searches
// that end early end there and a call costs as much as them, then memchr, the roofline
// itself; with AVX-512, four 64-byte registers between the two. A masked 64-byte first step
// takes longer to its answer (3.1 ns against 1.9 for a byte in the first few positions).
const char* FindByte(const char* text, size_t textLength, char byte);
const char* FindByteAvx512(const char* text, size_t textLength, char byte);

// A text with fewer positions than an SSE2 register holds, a byte at a time;
// 2 <= patternLength <= textLength.
const char* SearchFewPositions(const char* text, size_t textLength, const char* pattern,
                               size_t patternLength);

}  // namespace vector_search
