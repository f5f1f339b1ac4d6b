// InStringL: a search that looks for the pattern's first character four bytes at a time. A
// word that may hold that character (or the terminator) is resolved byte by byte in address
// order; each candidate is verified nine straight-line steps first, then four per loop pass.
#include <cstdint>

#include "search/search.hpp"
#include "util/attributes.hpp"
#include "util/steps.hpp"
#include "util/word.hpp"

namespace {

using steps::ByteAt;
using steps::Unrolled;
using steps::VerifyStep;

constexpr int32_t kStraightSteps = 9;
constexpr int32_t kLoopSteps = 4;

// Whether the word may hold the first character (a zero byte of word ^ firsts) or the
// terminator (a zero byte of word itself); flagged gets word ^ firsts. The scan hands that on
// rather than the word: a byte of it is 0 where the text holds the first character and equals
// the first character where the text holds the terminator. The word's own test is written
// first: so Clang takes it with a three-operand subtraction and XORs the word in place, where
// keeping the word would cost a copy in the hot loop.
constexpr bool MayHoldFirstOrEnd(uint32_t value, uint32_t firsts, uint32_t& flagged) {
  const uint32_t ends = word::LooseZeroBytes(value);
  flagged = value ^ firsts;
  return (word::LooseZeroBytes(flagged) | ends) != 0;
}

constexpr bool MayHoldFirstOrEnd(uint32_t value, uint32_t firsts) {
  uint32_t flagged = 0;
  return MayHoldFirstOrEnd(value, firsts, flagged);
}

static_assert(MayHoldFirstOrEnd(0x73676E69, word::Broadcast('i')));   // "ings" holds 'i'
static_assert(MayHoldFirstOrEnd(0x00676E69, word::Broadcast('w')));   // "ing" and the terminator
static_assert(!MayHoldFirstOrEnd(0x73676E69, word::Broadcast('w')));  // "ings" holds neither

// The word at p, which straddles a block boundary bytesInBlock bytes on. The next block need
// not be mapped when the terminator lies before it, so the bytes up to the boundary are taken
// one at a time: at a terminator the word ends there, with zero bytes after it, which the
// resolution never looks past. Without one the text goes on into the next block, and the whole
// word is readable.
SEARCHBENCH_FORCE_INLINE SEARCHBENCH_READS_PAST_TERMINATOR inline uint32_t LoadStraddlingWord(
    const char* p, uintptr_t bytesInBlock) {
  uint32_t value = 0;
  for (uintptr_t i = 0; i < bytesInBlock; ++i) {
    const uint8_t byte = ByteAt(p + i);
    if (byte == 0) return value;
    value |= static_cast<uint32_t>(byte) << (8 * i);
  }
  return word::Load(p);
}

// The word at p once p has passed lastWord, the limit of the block the scan was in: either p
// has entered a later block, which sets the limit anew, or the word at p straddles a boundary.
SEARCHBENCH_FORCE_INLINE SEARCHBENCH_READS_PAST_TERMINATOR inline uint32_t LoadWordPastLimit(
    const char* p, uintptr_t& lastWord) {
  lastWord = word::LastWholeWord(p);
  if (reinterpret_cast<uintptr_t>(p) <= lastWord) return word::Load(p);
  lastWord += word::kPageBlock;  // the next word lies wholly within the next block
  return LoadStraddlingWord(p, word::BytesToBlockEnd(p));
}

// Moves p to the next word that may hold the first character or the terminator, and returns
// that word XOR firsts. Comparing p with the last whole word of its block keeps the rare
// straddling word off the hot path. Two words per pass while both lie within the block halve
// the cost of that compare and of the pointer step: GCC copies each word beside its XOR
// whatever the source says, and this keeps its loop at 10 instructions per word all the same.
// The second word is read only when the first holds no terminator, so the reads are the same.
SEARCHBENCH_FORCE_INLINE SEARCHBENCH_READS_PAST_TERMINATOR inline uint32_t ScanWords(
    const char*& p, uint32_t firsts) {
  uintptr_t lastWord = word::LastWholeWord(p);
  for (;;) {
    uint32_t flagged;
    const uintptr_t lastPair = lastWord - word::kBytes;  // the second word is the last whole one
    while (reinterpret_cast<uintptr_t>(p) <= lastPair) {
      if (MayHoldFirstOrEnd(word::Load(p), firsts, flagged)) return flagged;
      p += word::kBytes;
      if (MayHoldFirstOrEnd(word::Load(p), firsts, flagged)) return flagged;
      p += word::kBytes;
    }
    const uint32_t value =
        reinterpret_cast<uintptr_t>(p) <= lastWord ? word::Load(p) : LoadWordPastLimit(p, lastWord);
    if (MayHoldFirstOrEnd(value, firsts, flagged)) return flagged;
    p += word::kBytes;
  }
}

// One byte of a flagged word, taken in address order, from the word XOR firsts. The first
// character (0 there) is tested before the terminator (first there, since first is not 0);
// either ends the resolution, leaving in stop the candidate or null for the end.
SEARCHBENCH_FORCE_INLINE inline bool ResolveStep(uint32_t flagged, int32_t index, uint8_t first,
                                                 const char* wordStart, const char*& stop) {
  const uint8_t byte = static_cast<uint8_t>(flagged >> (8 * index));
  if (byte == 0) {
    stop = wordStart + index;
    return true;
  }
  if (byte == first) {
    stop = nullptr;
    return true;
  }
  return false;
}

// Whether pattern occurs at candidate, whose first byte is already known to match. Positions 1
// to 9 are straight-line, so a pattern of up to nine characters never enters the loop.
SEARCHBENCH_FORCE_INLINE inline bool MatchesAt(const char* candidate, const char* pattern) {
  bool matched;
  if (Unrolled<kStraightSteps>([&](int32_t i) SEARCHBENCH_FORCE_INLINE {
        return VerifyStep(candidate, pattern, 1 + i, matched);
      })) {
    return matched;
  }
  for (int32_t k = 1 + kStraightSteps;; k += kLoopSteps) {
    if (Unrolled<kLoopSteps>([&](int32_t i) SEARCHBENCH_FORCE_INLINE {
          return VerifyStep(candidate, pattern, k + i, matched);
        })) {
      return matched;
    }
  }
}

}  // namespace

// An empty pattern is found at text.
SEARCHBENCH_READS_PAST_TERMINATOR const char* InStringL(const char* text, const char* pattern) {
  const uint8_t first = ByteAt(pattern);
  // With an empty pattern the terminator would become the candidate and the verification would
  // read past the pattern's end.
  if (first == 0) return text;
  const uint32_t firsts = word::Broadcast(first);
  for (const char* p = text;;) {
    const uint32_t flagged = ScanWords(p, firsts);
    const char* stop;
    if (Unrolled<word::kBytes>([&](int32_t i) SEARCHBENCH_FORCE_INLINE {
          return ResolveStep(flagged, i, first, p, stop);
        })) {
      if (stop == nullptr) return nullptr;
      if (MatchesAt(stop, pattern)) return stop;
      // The next word begins right after the failed candidate, whatever its alignment, so an
      // occurrence that overlaps it is still found.
      p = stop + 1;
    } else {
      p += word::kBytes;  // a false alarm: neither the first character nor the terminator
    }
  }
}
