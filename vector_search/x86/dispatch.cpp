// The choice of the instruction set: at the first search, the widest set the processor has,
// capped by SEARCHBENCH_ISA.
#include "vector_search/x86/dispatch.hpp"

#include "platform/processor.hpp"
#include "vector_search/x86/entries.hpp"

namespace vector_search {
namespace {

const char* ChooseEntry(const char* text, size_t textLength, const char* pattern,
                        size_t patternLength, const Plan* plan) {
  const platform::VectorIsa isa = platform::VectorIsaInUse();
  const Entry entry = isa == platform::VectorIsa::kAvx512 ? FindAvx512
                      : isa == platform::VectorIsa::kAvx2 ? FindAvx2
                                                          : FindSse2;
  chosenEntry.store(entry, std::memory_order_relaxed);
  return entry(text, textLength, pattern, patternLength, plan);
}

}  // namespace

std::atomic<Entry> chosenEntry{ChooseEntry};

}  // namespace vector_search
