// The public entries: the contract's edges, a one-byte pattern's first positions, then the
// chosen set's search; how the search works is in vector_search.hpp.
#include <cstdint>
#include <cstring>  // memcpy of the searcher's plan

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/all/masks.hpp"
#include "vector_search/sets.hpp"
#include "vector_search/vector_search.hpp"
#include "vector_search/x86/searches.hpp"

namespace vector_search {
namespace {

// A one-byte pattern's first 32 positions, 16 at a time, before the set's indirect call: most
// early answers are there, and they then cost no call. Null where the byte is not among them,
// or the text is shorter; text and textLength then move past the positions compared, so that
// the set's search does not compare them again. A branch a block, not one for the two: their
// masks' shift and OR made a byte in the first 16 positions 1.15 times as slow with Clang 14 on
// AMD EPYC family 26 model 2.
SEARCHBENCH_FORCE_INLINE inline const char* InFirstThirtyTwo(const char*& text, size_t& textLength,
                                                             char byte) {
  const Sse2::Vector wanted = Sse2::Splat(byte);
  for (int block = 0; block < 2 && textLength >= Sse2::kWidth; ++block) {
    const uint32_t mask = Sse2::Mask(Sse2::Equal(Sse2::Load(text), wanted));
    if (mask != 0) return text + LowestBit(mask);
    text += Sse2::kWidth;
    textLength -= Sse2::kWidth;
  }
  return nullptr;
}

// The one-call search and the searcher's, given the pattern's plan or null, with the set's
// search of a class that searchOf(class) gives: asked for last, so that a search that ends
// before loads nothing for it.
template <typename SearchOf>
SEARCHBENCH_FORCE_INLINE inline const char* Search(SearchOf searchOf, const char* text,
                                                   size_t textLength, const char* pattern,
                                                   size_t patternLength, const Plan* plan) {
  if (patternLength == 0) return text;
  if (patternLength > textLength) return nullptr;
  if (patternLength == 1) {
    if (const char* found = InFirstThirtyTwo(text, textLength, pattern[0])) return found;
    if (textLength == 0) return nullptr;
  }
  return searchOf(LengthClass(patternLength))(text, textLength, pattern, patternLength, plan);
}

constexpr auto kChosen = [](size_t lengthClass) SEARCHBENCH_FORCE_INLINE {
  return chosenByClass[lengthClass].load(std::memory_order_relaxed);
};

}  // namespace
}  // namespace vector_search

const char* VectorSearch(const char* text, size_t textLength, const char* pattern,
                         size_t patternLength) {
  return vector_search::Search(vector_search::kChosen, text, textLength, pattern, patternLength,
                               nullptr);
}

VectorSearcher::VectorSearcher(const char* pattern, size_t patternLength)
    : pattern_(pattern), patternLength_(patternLength) {
  static_assert(sizeof(vector_search::Plan) == kPlanBytes &&
                alignof(vector_search::Plan) <= alignof(size_t));
  if (patternLength >= 2) {
    const vector_search::Plan plan = vector_search::PlanFor(pattern, patternLength);
    std::memcpy(plan_, &plan, sizeof plan);
  }
}

const char* VectorSearcher::Find(const char* text, size_t textLength) const {
  return vector_search::Search(
      vector_search::kChosen, text, textLength, pattern_, patternLength_,
      patternLength_ >= 2 ? reinterpret_cast<const vector_search::Plan*>(plan_) : nullptr);
}

const char* vector_search::SearchOn(platform::VectorIsa isa, const char* text, size_t textLength,
                                    const char* pattern, size_t patternLength) {
  return Search([isa](size_t lengthClass) { return SearchesFor(isa).byClass[lengthClass]; }, text,
                textLength, pattern, patternLength, nullptr);
}
