// The vector search's path for each instruction set, called directly, so that a test or a
// fuzzer covers every width on one processor; a path runs only where the processor has its set.
#pragma once

#include <cstddef>
#include <string>

#include "platform/processor.hpp"
#include "vector_search/sets.hpp"
#include "vector_search/x86/searches.hpp"

struct VectorPath {
  platform::VectorIsa isa;
  const char* name;
  const vector_search::SetSearches* searches;
  size_t width;  // positions a register step compares

  // VectorSearch as it runs on this set.
  const char* Search(const char* text, size_t textLength, const char* pattern,
                     size_t patternLength) const {
    return vector_search::SearchOn(isa, text, textLength, pattern, patternLength);
  }
  // The set's search for the pattern's class, for 1 <= patternLength <= textLength; plan null
  // or the pattern's.
  const char* Find(const char* text, size_t textLength, const char* pattern, size_t patternLength,
                   const vector_search::Plan* plan) const {
    return searches->byClass[vector_search::LengthClass(patternLength)](text, textLength, pattern,
                                                                        patternLength, plan);
  }
  // The planned stages over a whole text of at least PlannedPositions() positions.
  const char* PlannedStages(const char* text, size_t textLength,
                            const vector_search::Plan& plan) const {
    return searches->planned(text, textLength, plan);
  }
  size_t PlannedPositions() const { return searches->plannedPositions; }
  // The opening alone, for patternLength >= 2 and at least PlannedPositions() positions.
  vector_search::Outcome Open(const char* text, size_t textLength, const char* pattern,
                              size_t patternLength) const {
    return searches->opening[vector_search::LengthClass(patternLength)](text, textLength, pattern,
                                                                        patternLength);
  }
};

inline const VectorPath kVectorPaths[] = {
    {platform::VectorIsa::kSse2, "SSE2", &vector_search::kSse2Searches, 16},
    {platform::VectorIsa::kAvx2, "AVX2", &vector_search::kAvx2Searches, 32},
    {platform::VectorIsa::kAvx512, "AVX512", &vector_search::kAvx512Searches, 64},
};

// "" where this processor can take the path, else why not, in a line for a skipped test.
inline std::string WhyNot(const VectorPath& path) {
  if (platform::IsaUsable(path.isa)) return "";
  return std::string("this processor, or its operating system, lacks ") +
         platform::IsaName(path.isa) + ": its path is not tested here";
}
