// A search at the machine's limit on ordinary text, and linear on any.
//
// The scan compares two bytes of the pattern, each at its own offset, with 16, 32 or 64 text
// positions at once (SSE2, AVX2, AVX-512), and only the positions where both agree go on to a
// verification. Which two bytes decides the speed: a text's commonest bytes (a space, 'e', the
// lead byte of every Cyrillic letter) would make a candidate of every few positions, so every
// byte of the pattern is ranked by a fixed table of how often each byte value occurs in text
// (all/byte_ranks.hpp, made by tools/byte_ranks.py from named texts), and the two rarest
// distinct ones are taken; a scan that has gone far without a match counts the pattern's
// rarest bytes in a sample of the text itself and takes its two again. A pattern of 2 to 4
// bytes is compared whole by the scan, which leaves nothing to verify; a pattern of one byte
// is the C library's memchr, the scan every other one is measured against.
//
// Most searches end early, when every match is counted, or are short, and for them a plan
// costs more than the scan: ranking a 16-byte pattern takes about as long as scanning 256
// bytes. So a search opens on the pattern's first and last bytes (all of a short pattern) before
// any plan, inlined into an entry of its own for each instruction set, and makes no call at all
// when it ends there; a text of up to 4096 positions is opened whole, unless the opening keeps
// meeting false candidates. AVX-512's masked loads read only the bytes a mask selects, so its
// path takes a text of any length, and the tail of every scan, in one step.
//
// A filter can be defeated: a text and a pattern made of the same few bytes give a candidate
// at every position and a long verification at each. The verifier therefore counts what it
// compares, and once that exceeds the text scanned so far it hands the rest of the text to a
// filter on four bytes, and past that to a Two-Way search, whose time is linear however the
// input is made; a stretch later the text goes back to the first filter, so that a burst of
// candidates costs a stretch, not the rest of the text.
//
// Nothing is read outside the text or the pattern: the last register step is moved back to
// end at the text's end, or masked, and texts with fewer positions than an SSE2 register are
// searched a byte at a time where there are no masked loads.
#include <atomic>
#include <cstdint>
#include <cstring>  // memchr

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
    : pattern_(pattern),
      patternLength_(patternLength),
      plan_(patternLength >= 2 ? vector_search::PlanFor(pattern, patternLength)
                               : vector_search::Plan{}) {}

const char* VectorSearcher::Find(const char* text, size_t textLength) const {
  return vector_search::Search(text, textLength, pattern_, patternLength_,
                               patternLength_ >= 2 ? &plan_ : nullptr);
}
