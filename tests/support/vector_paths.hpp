// The vector search's path for each instruction set, called directly, so that a test or a
// fuzzer covers every width on one processor; a path runs only where the processor has its set.
#pragma once

#include <cstddef>
#include <string>

#include "platform/processor.hpp"
#include "vector_search/all/plan.hpp"
#include "vector_search/generic/outcome.hpp"
#include "vector_search/x86/entries.hpp"

struct VectorPath {
  platform::VectorIsa isa;
  const char* name;
  // The whole search, for 1 <= patternLength <= textLength; plan null or the pattern's.
  const char* (*find)(const char*, size_t, const char*, size_t, const vector_search::Plan*);
  // The planned stages over a whole text of at least scanPositions positions.
  const char* (*scan)(const char*, size_t, const vector_search::Plan&);
  size_t scanPositions;
  // The opening alone, for patternLength >= 2 and at least scanPositions positions.
  vector_search::Outcome (*open)(const char*, size_t, const char*, size_t);
};

inline const VectorPath kVectorPaths[] = {
    {platform::VectorIsa::kSse2, "SSE2", vector_search::FindSse2, vector_search::ScanSse2,
     vector_search::kSse2Width, vector_search::OpenSse2},
    {platform::VectorIsa::kAvx2, "AVX2", vector_search::FindAvx2, vector_search::ScanAvx2,
     vector_search::kAvx2Width, vector_search::OpenAvx2},
    {platform::VectorIsa::kAvx512, "AVX512", vector_search::FindAvx512, vector_search::ScanAvx512,
     1, vector_search::OpenAvx512},
};

// "" where this processor can take the path, else why not, in a line for a skipped test.
inline std::string WhyNot(const VectorPath& path) {
  if (platform::IsaUsable(path.isa)) return "";
  return std::string("this processor, or its operating system, lacks ") +
         platform::IsaName(path.isa) + ": its path is not tested here";
}
