// The search with AVX2's 32-byte registers. Only this source is compiled with AVX2 enabled,
// and its functions are called only on a processor that has it.
#include "vector_search/sets.hpp"
#include "vector_search/x86/searches.hpp"

namespace vector_search {
namespace {

// Verification compares 16-byte blocks, as candidates of most patterns are short.
struct Avx2Search : Avx2 {
  using Block = Sse2;
  using Narrow = Sse2;  // the first positions of a whole pattern
  // Too few positions for an AVX2 register: x86/sse2.cpp's search of the pattern's class.
  static const char* FewerPositions(const char* text, size_t textLength, const char* pattern,
                                    size_t patternLength, const Plan* plan) {
    return kSse2Searches.byClass[LengthClass(patternLength)](text, textLength, pattern,
                                                             patternLength, plan);
  }
};
static_assert(VectorOps<Avx2Search>);

}  // namespace

constinit const SetSearches kAvx2Searches = SearchesOf<Avx2Search>(FindByte);

}  // namespace vector_search
