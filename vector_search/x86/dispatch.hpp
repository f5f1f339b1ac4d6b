// The choice of the instruction set, made once: which set's search the entries call.
#pragma once

#include <atomic>
#include <cstddef>

#include "vector_search/all/plan.hpp"

namespace vector_search {

// A set's whole search, as x86/entries.hpp declares them.
using Entry = const char* (*)(const char*, size_t, const char*, size_t, const Plan*);

// The entry for this processor, chosen at the first search: a search then costs one load and
// one predicted indirect jump more than a direct call, where testing the choice on every call
// keeps it in a register and makes every entry save the registers that hold it. Hidden, so that
// a position-independent build reads it directly, not through the table of global addresses.
[[gnu::visibility("hidden")]] extern std::atomic<Entry> chosenEntry;

}  // namespace vector_search
