// The choice of the instruction set: at the first search, the widest set the processor has,
// capped by SEARCHBENCH_ISA.
#include "vector_search/x86/searches.hpp"

namespace vector_search {
namespace {

// Every class's, before the first search: it chooses all of them. A search in another thread
// meanwhile finds some chosen and some not, and the ones not choose the same again.
const char* Choose(const char* text, size_t textLength, const char* pattern, size_t patternLength,
                   const Plan* plan) {
  const SetSearches& chosen = SearchesFor(platform::VectorIsaInUse());
  for (size_t c = 0; c < kLengthClasses; ++c) {
    chosenByClass[c].store(chosen.byClass[c], std::memory_order_relaxed);
  }
  return chosen.byClass[LengthClass(patternLength)](text, textLength, pattern, patternLength, plan);
}

}  // namespace

std::atomic<ClassSearch> chosenByClass[kLengthClasses] = {Choose, Choose, Choose, Choose, Choose};
static_assert(kLengthClasses == 5);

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
