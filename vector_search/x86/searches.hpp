// Each x86 instruction set's searches, each compiled in the set's own source, and the choice of
// the set the entries search with (x86/dispatch.cpp). A set's functions run only on a processor
// that has it (platform::IsaUsable).
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/processor.hpp"
#include "vector_search/all/plan.hpp"
#include "vector_search/generic/find.hpp"

namespace vector_search {

extern const SetSearches kSse2Searches;    // x86/sse2.cpp
extern const SetSearches kAvx2Searches;    // x86/avx2.cpp
extern const SetSearches kAvx512Searches;  // x86/avx512.cpp

// A one-byte pattern, pattern[0], past the positions the entries look at first: 16 positions in
// an SSE2 register, where a match answers without memchr's call, then memchr, the roofline
// itself. Every set's one-byte class; AVX-512's takes a short text.
const char* FindByte(const char* text, size_t textLength, const char* pattern, size_t patternLength,
                     const Plan* plan);

// This processor's set's search of each class, chosen at the first search: a search then costs
// one load and one predicted indirect jump more than a direct call, where testing the choice on
// every call keeps it in a register and makes every search save the registers that hold it.
extern std::atomic<ClassSearch> chosenByClass[kLengthClasses];

// One set's, whatever the choice; isa must be usable here.
const SetSearches& SearchesFor(platform::VectorIsa isa);

}  // namespace vector_search
