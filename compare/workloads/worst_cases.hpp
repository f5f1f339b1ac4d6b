// Texts that make simple searches slow: each has its one occurrence of the pattern at its end.
#pragma once

#include <string>
#include <vector>

#include "compare/engines/traits.hpp"

namespace compare {

struct WorstCase {
  std::string name;  // e.g. "aaaa_a..ab:10"
  Search search;
};

// The worst cases, built on first use; the texts live until the program ends.
const std::vector<WorstCase>& WorstCases();

}  // namespace compare
