// The needles of the corpus workloads, drawn from their texts by kind: the same needle for the
// same text, length and kind on every run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "compare/engines/traits.hpp"
#include "compare/workloads/workloads.hpp"

namespace compare {

// A search of text, placed as asked, for a needle of m bytes of the kind, drawn from it; none
// when no needle of that kind can be drawn. The needles, and the texts a kind or a placement
// makes, live until the program ends.
std::optional<Search> DrawnSearch(const std::string& text, size_t m, Kind kind,
                                  Placement placement = Placement::kKept);

}  // namespace compare
