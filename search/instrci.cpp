// Case-folding search that tests two text bytes at once against the pattern's first two, and
// remembers where it found something so that a call with start 0 resumes just behind it.
#include <cstdint>

#include "search/search.hpp"

int32_t InstrCiOffset = 0;

namespace {

// Setting bit 0x20 maps A-Z onto a-z (and every byte onto its partner 0x20 above or below),
// so two bytes that differ only in that bit compare equal once both have it set.
constexpr uint32_t kFoldNone = 0;
constexpr uint32_t kFoldEvery = 0x20202020;  // every byte of whatever it meets
constexpr uint32_t kFoldFirst = 0x20;        // only the low byte: the pair's first character

constexpr uint32_t FoldMask(int32_t mode) {
  if (mode == 0) return kFoldNone;
  if (mode == 1) return kFoldEvery;
  return kFoldFirst;
}

// Two adjacent bytes as one unit, the first in the low half, as the mask layout needs. Built
// with a shift rather than copied: GCC merges a copied pair into the first byte, which the
// terminator test has loaded already, by a write to a high-byte register, and that made the
// scan about a quarter slower.
uint16_t LoadPair(const char* at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(at[0]) | static_cast<uint8_t>(at[1]) << 8);
}

const char* Found(const char* text, int32_t offset) {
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
    if ((textByte | fold) == sought) return Found(text, offset);
  }
}

}  // namespace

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
  if (pattern[0] == '\0') return Found(text, offset);
  if (pattern[1] == '\0') return FindByte(text, offset, pattern[0], byteFold);

  const bool foldedLoop = foldMask != kFoldFirst;
  const uint16_t pairFold = static_cast<uint16_t>(foldMask);
  const uint16_t patternPair = static_cast<uint16_t>(LoadPair(pattern) | pairFold);
  for (;; ++offset) {
    const char* at = text + offset;
    // The terminator test comes first: the pair read then ends at the terminator at the latest.
    if (*at == '\0') return nullptr;
    if ((LoadPair(at) | pairFold) != patternPair) continue;
    if (foldedLoop ? MatchesFromSecond(at, pattern, byteFold) : EqualFromSecond(at, pattern)) {
      return Found(text, offset);
    }
  }
}
