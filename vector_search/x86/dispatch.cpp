// The choice of the instruction set: at the first search, the widest set the processor has,
// capped by SEARCHBENCH_ISA.
#include "vector_search/x86/searches.hpp"

namespace vector_search {
namespace {

const char* Choose(const char* text, size_t textLength, const char* pattern, size_t patternLength,
                   const Plan* plan) {
  const SetSearches& chosen = SearchesFor(platform::VectorIsaInUse());
  chosenSearches.store(&chosen, std::memory_order_relaxed);
  return chosen.byClass[LengthClass(patternLength)](text, textLength, pattern, patternLength, plan);
}

// What the entries find before the first search: every class chooses.
constexpr SetSearches kChoosing = {.byClass = {Choose, Choose, Choose, Choose, Choose},
                                   .planned = nullptr,
                                   .plannedPositions = 0,
                                   .opening = {}};
static_assert(kLengthClasses == 5);

}  // namespace

std::atomic<const SetSearches*> chosenSearches{&kChoosing};

const SetSearches& SearchesFor(platform::VectorIsa isa) {
  switch (isa) {
    case platform::VectorIsa::kAvx512:
      return kAvx512Searches;
    case platform::VectorIsa::kAvx2:
      return kAvx2Searches;
    case platform::VectorIsa::kSse2:
      break;
  }
  return kSse2Searches;
}

}  // namespace vector_search
