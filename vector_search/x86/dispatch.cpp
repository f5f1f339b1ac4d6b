// The public entries and the choice of the instruction set they search with; how the search
// works is in vector_search.hpp.
#include <atomic>
#include <cstdint>
#include <cstring>  // memchr, and memcpy of the searcher's plan

#include "platform/processor.hpp"
#include "vector_search/all/plan.hpp"
#include "vector_search/generic/resolve.hpp"
#include "vector_search/vector_search.hpp"
#include "vector_search/x86/entries.hpp"
#include "vector_search/x86/sse2.hpp"

namespace vector_search {
namespace {

using Entry = const char* (*)(const char*, size_t, const char*, size_t, const Plan*);

// The entry for this processor, chosen at the first search: a search then costs one load and
// one predicted indirect jump more than a direct call, where testing the choice on every call
// keeps it in a register and makes every entry save the registers that hold it.
const char* ChooseEntry(const char* text, size_t textLength, const char* pattern,
                        size_t patternLength, const Plan* plan);
std::atomic<Entry> chosenEntry{ChooseEntry};

const char* ChooseEntry(const char* text, size_t textLength, const char* pattern,
                        size_t patternLength, const Plan* plan) {
  const platform::VectorIsa isa = platform::VectorIsaInUse();
  const Entry entry = isa == platform::VectorIsa::kAvx512 ? FindAvx512
                      : isa == platform::VectorIsa::kAvx2 ? FindAvx2
                                                          : FindSse2;
  chosenEntry.store(entry, std::memory_order_relaxed);
  return entry(text, textLength, pattern, patternLength, plan);
}

// A one-byte pattern's first 32 positions, 16 at a time, before the entry's indirect call:
// where most early answers are, they then cost none (a byte at 6 of a text: 0.8 of the time
// through the call; at 19, 0.7). Null where the byte is not among them, or the text is
// shorter; text and textLength then move past the positions compared, so that the entry does
// not compare them again. A branch a block, not one for the two: their masks' shift and OR
// made a byte in the first 16 positions 1.15 times as slow with Clang.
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

// The one-call search and the searcher's, given the pattern's plan or null.
SEARCHBENCH_FORCE_INLINE inline const char* Search(const char* text, size_t textLength,
                                                   const char* pattern, size_t patternLength,
                                                   const Plan* plan) {
  if (patternLength == 0) return text;
  if (patternLength > textLength) return nullptr;
  if (patternLength == 1) {
    if (const char* found = InFirstThirtyTwo(text, textLength, pattern[0])) return found;
    if (textLength == 0) return nullptr;
  }
  return chosenEntry.load(std::memory_order_relaxed)(text, textLength, pattern, patternLength,
                                                     plan);
}

}  // namespace

const char* FindByte(const char* text, size_t textLength, char byte) {
  if (textLength >= Sse2::kWidth) {
    const uint32_t mask = Sse2::Mask(Sse2::Equal(Sse2::Load(text), Sse2::Splat(byte)));
    if (mask != 0) return text + LowestBit(mask);
    text += Sse2::kWidth;
    textLength -= Sse2::kWidth;
  }
  return static_cast<const char*>(std::memchr(text, byte, textLength));
}

const char* FindSse2(const char* text, size_t textLength, const char* pattern, size_t patternLength,
                     const Plan* plan) {
  if (patternLength == 1) return FindByte(text, textLength, pattern[0]);
  const size_t positions = textLength - patternLength + 1;
  if (positions < kSse2Width) return SearchFewPositions(text, textLength, pattern, patternLength);
  return Entries<Sse2Set>::Enter(text, textLength, pattern, patternLength, plan);
}

const char* FindAvx2(const char* text, size_t textLength, const char* pattern, size_t patternLength,
                     const Plan* plan) {
  if (patternLength == 1) return FindByte(text, textLength, pattern[0]);
  const size_t positions = textLength - patternLength + 1;
  if (positions < kSse2Width) return SearchFewPositions(text, textLength, pattern, patternLength);
  // Shorter than an AVX2 register's positions, the SSE2 opening is the one that fits.
  if (positions < kAvx2Width)
    return Entries<Sse2Set>::Enter(text, textLength, pattern, patternLength, plan);
  return Entries<Avx2Set>::Enter(text, textLength, pattern, patternLength, plan);
}

// Apart from its entry, whose frame (six saved registers, a stack aligned for 64-byte
// registers) a one-byte pattern would otherwise pay for.
const char* FindAvx512(const char* text, size_t textLength, const char* pattern,
                       size_t patternLength, const Plan* plan) {
  if (patternLength == 1) return FindByteAvx512(text, textLength, pattern[0]);
  return Entries<Avx512Set>::Enter(text, textLength, pattern, patternLength, plan);
}

}  // namespace vector_search

const char* VectorSearch(const char* text, size_t textLength, const char* pattern,
                         size_t patternLength) {
  return vector_search::Search(text, textLength, pattern, patternLength, nullptr);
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
      text, textLength, pattern_, patternLength_,
      patternLength_ >= 2 ? reinterpret_cast<const vector_search::Plan*>(plan_) : nullptr);
}
