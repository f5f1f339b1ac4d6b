// Case-folding search that tests two text bytes at once against the pattern's first two, and
// remembers where it found something so that a call with start 0 resumes just behind it.
#include <bit>  // std::endian, for the pair layout
#include <cstdint>
#include <cstring>  // std::memcpy, the one well-defined way to load an unaligned pair

#include "search/search.hpp"
#include "util/attributes.hpp"
#include "util/steps.hpp"

// One offset shared by every call, whatever text it passes, which makes InstrCi non-reentrant.
// A call with start != 0 sets it to start - 1 on entry; an occurrence at q sets it to q + 1.
int32_t InstrCiOffset = 0;

namespace {

// The pair's first byte must land in its low half, where the masks expect it.
static_assert(std::endian::native == std::endian::little);

// Setting bit 0x20 maps A-Z onto a-z (and every byte onto its partner 0x20 above or below),
// so two bytes that differ only in that bit compare equal once both have it set.
constexpr uint32_t kFoldNone = 0;
constexpr uint32_t kFoldEvery = 0x20202020;  // every byte of whatever it meets
constexpr uint32_t kFoldFirst = 0x20;        // only the low byte: the pair's first character

// Positions per pass of the pair scan. Two rather than one: the loop of one is 24 bytes, and
// where it crosses a 64-byte line it ran at half speed (about 4100 ticks for InstrCi 1s against
// 2200 at other entry placements); two per pass also share one pointer step.
constexpr int32_t kScanSteps = 2;

constexpr uint32_t FoldMask(int32_t mode) {
  if (mode == 0) return kFoldNone;
  if (mode == 1) return kFoldEvery;
  return kFoldFirst;
}

// Two adjacent bytes as one unit, the first in the low half, as the mask layout needs: one
// 16-bit read. Copied into a zeroed 32-bit word rather than a 16-bit one: from a 16-bit value
// GCC makes the terminator test a 16-bit compare with a 16-bit immediate, whose operand-size
// prefix stalls the decoder (a length-changing prefix).
uint32_t LoadPair(const char* at) {
  uint32_t pair = 0;
  std::memcpy(&pair, at, 2);
  return pair;
}

// The one place that writes the shared offset on success: just behind the occurrence's first
// byte, so that a call with start 0 goes on from there.
const char* RecordOccurrence(const char* text, int32_t offset) {
  InstrCiOffset = offset + 1;
  return text + offset;
}

// Modes 0 and 1. The pattern end is tested before the text byte is read, so the loop never
// reads past an occurrence. A text terminator must fail here: folded, it would pass for a
// pattern space, and the loop would go on past the end of the text.
bool MatchesFromSecond(const char* at, const char* pattern, uint8_t fold) {
  for (int32_t k = 1;; ++k) {
    const uint8_t patternByte = static_cast<uint8_t>(pattern[k]);
    if (patternByte == 0) return true;
    const uint8_t textByte = static_cast<uint8_t>(at[k]);
    if ((textByte | fold) != (patternByte | fold) || textByte == 0) return false;
  }
}

// Other modes: exact bytes, run until the first difference. Reaching the pattern's terminator
// means a match whatever the text holds there; the text's terminator differs from every
// pattern byte before it, so the run stops at the end of the text.
bool EqualFromSecond(const char* at, const char* pattern) {
  int32_t k = 1;
  while (at[k] == pattern[k]) {
    if (pattern[k] == '\0') return true;
    ++k;
  }
  return pattern[k] == '\0';
}

// The pair test would take a byte past a one-byte pattern's terminator as its second
// character, so such a pattern is looked for on its own, terminator first.
const char* FindByte(const char* text, int32_t offset, char patternByte, uint8_t fold) {
  const uint8_t sought = static_cast<uint8_t>(patternByte) | fold;
  for (;; ++offset) {
    const uint8_t textByte = static_cast<uint8_t>(text[offset]);
    if (textByte == 0) return nullptr;
    if ((textByte | fold) == sought) return RecordOccurrence(text, offset);
  }
}

}  // namespace

// Precondition: 0 <= start <= strlen(text) + 1, and with start 0, InstrCiOffset within the
// same limit. A one-byte pattern is found where that byte first occurs, folded as a first byte
// is; an empty one where the search begins.
const char* InstrCi(int32_t start, const char* text, const char* pattern, int32_t mode) {
  int32_t offset;
  if (start != 0) {
    InstrCiOffset = start - 1;
    offset = InstrCiOffset;
  } else {
    offset = InstrCiOffset;
    // Only an empty pattern found at the terminator leaves the offset one past it; going on
    // from there would read beyond the text.
    if (offset > 0 && text[offset - 1] == '\0') return nullptr;
  }

  const uint32_t foldMask = FoldMask(mode);
  const uint8_t byteFold = static_cast<uint8_t>(foldMask);
  if (pattern[0] == '\0') return RecordOccurrence(text, offset);
  if (pattern[1] == '\0') return FindByte(text, offset, pattern[0], byteFold);

  // Modes 0 and 1 verify the rest in a byte loop, each byte folded as the first one is (not at
  // all in mode 0); the others in one exact run.
  const bool verifyByteByByte = foldMask != kFoldFirst;
  const uint32_t pairFold = foldMask & 0xFFFF;
  const uint32_t patternPair = LoadPair(pattern) | pairFold;
  // Every pair is read at a byte known not to be the terminator, so it ends at the terminator
  // at the latest: the first position is tested here, each next one through the high byte of
  // the pair before it, after that pair's compare.
  const char* at = text + offset;
  if (*at == '\0') return nullptr;
  for (;; at += kScanSteps) {
    const char* found = nullptr;
    const auto step = [&](int32_t i) SEARCHBENCH_FORCE_INLINE {
      const uint32_t pair = LoadPair(at + i);
      if ((pair | pairFold) == patternPair) [[unlikely]] {
        if (verifyByteByByte ? MatchesFromSecond(at + i, pattern, byteFold)
                             : EqualFromSecond(at + i, pattern)) {
          found = RecordOccurrence(text, static_cast<int32_t>(at + i - text));
          return true;
        }
      }
      // Tested unfolded: in mode 1 a folded terminator would pass for a space. A test of the
      // high byte rather than a compare of the whole pair lets Clang fold a copy of the mask
      // instead of the pair, which it would otherwise copy twice. Marked unlikely because GCC
      // otherwise expects the scan to stop within about two passes and leaves its head
      // unaligned, where the loop crosses a 64-byte line at three entry placements of four.
      if ((pair & 0xFF00) == 0) [[unlikely]] {
        return true;
      }
      return false;
    };
    if (steps::Unrolled<kScanSteps>(step)) return found;
  }
}
