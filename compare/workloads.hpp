// The inputs of the comparison: the report's own two searches, English text of growing
// length with the pattern at its end, and the texts that make simple searches quadratic.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace compare {

// One search's arguments, as every engine gets them; texts and patterns are zero-terminated.
struct Search {
  const char* text;
  size_t textLength;
  const char* pattern;
  size_t patternLength;
  const char* capitalPattern;  // what the case-insensitive engines look for instead
};

// A search and where its answers are: the text holds the pattern only there.
struct Workload {
  std::string family;  // "Plan", "Scaling" or "Worst"
  std::string name;    // unique within the family, e.g. "pattern:5/text:256"
  Search search;
  size_t patternAt;         // the leftmost occurrence of the pattern, bytes compared exactly
  size_t capitalPatternAt;  // and of the capitalised pattern, case ignored
};

// Every workload, built on first use; the texts live until the program ends.
const std::vector<Workload>& AllWorkloads();

}  // namespace compare
