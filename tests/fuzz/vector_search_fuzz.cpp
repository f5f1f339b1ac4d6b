// VectorSearch against the C library's memmem over byte arrays, zeros included, each right before
// an inaccessible page (fuzz::CheckByteSearch says how the input is read). The planned scans are
// also called on their own: the entry opens a text of a fuzzer's length whole, and reaches them
// only where its filter keeps failing.
#include <cstddef>
#include <cstdint>

#include "platform/processor.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "vector_search/all/plan.hpp"
#include "vector_search/vector_search.hpp"
#include "vector_search/x86/entries.hpp"

namespace {

namespace vs = vector_search;

// The scan of the given register width on the whole text where it has the positions it needs,
// else the entry.
template <size_t kWidth>
const char* PlannedScan(const char* text, size_t textLength, const char* pattern,
                        size_t patternLength) {
  if (patternLength < 2 || patternLength > textLength || textLength - patternLength + 1 < kWidth) {
    return VectorSearch(text, textLength, pattern, patternLength);
  }
  const vs::Plan plan = vs::PlanFor(pattern, patternLength, textLength);
  return kWidth == 32 ? vs::ScanAvx2(text, textLength, plan) : vs::ScanSse2(text, textLength, plan);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckByteSearch("VectorSearch", VectorSearch, data, size);
  fuzz::CheckByteSearch("the SSE2 scan", PlannedScan<16>, data, size);
  static const bool avx2 = platform::VectorIsaInUse() >= platform::VectorIsa::kAvx2;
  if (avx2) fuzz::CheckByteSearch("the AVX2 scan", PlannedScan<32>, data, size);
  return 0;
}
