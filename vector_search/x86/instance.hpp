// Entries for one set, written once: a set's source names its Ops as OpsOf<its Set> and
// instantiates Entries<its Set>, so that each function is compiled with that set's
// instructions and only there. No other source includes this header, so no other
// instantiates them.
#pragma once

#include <cstddef>

#include "vector_search/all/plan.hpp"
#include "vector_search/generic/opening.hpp"
#include "vector_search/generic/outcome.hpp"
#include "vector_search/generic/scan.hpp"
#include "vector_search/x86/entries.hpp"

namespace vector_search {

// Type, the set's Ops.
template <typename Set>
struct OpsOf;

template <typename Set>
Outcome Entries<Set>::Open(const char* text, size_t textLength, const char* pattern,
                           size_t patternLength) {
  return OpenFor<typename OpsOf<Set>::Type>(text, textLength, pattern, patternLength);
}

template <typename Set>
const char* Entries<Set>::Enter(const char* text, size_t textLength, const char* pattern,
                                size_t patternLength, const Plan* plan) {
  return EnterFor<typename OpsOf<Set>::Type>(text, textLength, pattern, patternLength, plan);
}

template <typename Set>
const char* Entries<Set>::Scan(const char* text, size_t textLength, const Plan& plan) {
  return ScanFor<typename OpsOf<Set>::Type>(text, textLength, plan);
}

}  // namespace vector_search
