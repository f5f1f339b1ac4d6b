// InStringL: a search that looks for the pattern's first character four bytes at a time. A
// word that may hold that character (or the terminator) is resolved byte by byte in address
// order; each candidate is verified nine straight-line steps first, then four per loop pass.
#include <cstdint>

#include "search/search.hpp"
#include "search/steps.hpp"

namespace {

using steps::ByteAt;
using steps::VerifyStep;

constexpr uint32_t kOnes = 0x01010101;
constexpr uint32_t kMinusOnes = 0xFEFEFEFF;  // -kOnes modulo 2^32
constexpr uint32_t kHighs = 0x80808080;
constexpr int32_t kWordSize = 4;
// x86 pages are 4096 bytes (or a multiple of that); whether memory is readable never changes
// within one.
constexpr uintptr_t kPageSize = 4096;

// The byte in every byte of a word, so that one XOR compares four text bytes with it.
constexpr uint32_t Broadcast(uint8_t byte) { return byte * kOnes; }

// Adding kMinusOnes subtracts 1 from every byte at once, borrows running upward. Below the
// lowest zero byte nothing borrows, so that byte becomes 0xFF and sets its bit 7: a word with
// a zero byte is never missed. Bytes of 0x81 or more, and bytes a borrow reaches, set it too;
// those false alarms cost a byte-by-byte look and change no result.
constexpr uint32_t LooseZeroBytes(uint32_t word) { return word + kMinusOnes; }

// Whether the word may hold the first character (a zero byte of word ^ firsts) or the
// terminator (a zero byte of word itself).
constexpr bool MayHoldFirstOrEnd(uint32_t word, uint32_t firsts) {
  return ((LooseZeroBytes(word ^ firsts) | LooseZeroBytes(word)) & kHighs) != 0;
}

static_assert(MayHoldFirstOrEnd(0x73676E69, Broadcast('i')));   // "ings" holds 'i'
static_assert(MayHoldFirstOrEnd(0x00676E69, Broadcast('w')));   // "ing" and the terminator
static_assert(!MayHoldFirstOrEnd(0x73676E69, Broadcast('w')));  // "ings" holds neither

// The word at p, least significant byte at the lowest address, whatever the host's byte order;
// both compilers merge the four byte loads into one word load.
// Like a C library's own word-at-a-time routines, this reads whole words that may extend past
// the terminator within the same page, which the address sanitizer would flag.
__attribute__((always_inline, no_sanitize("address"))) inline uint32_t LoadWord(const char* p) {
  return static_cast<uint32_t>(ByteAt(p)) | static_cast<uint32_t>(ByteAt(p + 1)) << 8 |
         static_cast<uint32_t>(ByteAt(p + 2)) << 16 | static_cast<uint32_t>(ByteAt(p + 3)) << 24;
}

// The address as a number, for the page arithmetic.
[[gnu::always_inline]] inline uintptr_t Address(const char* p) {
  return reinterpret_cast<uintptr_t>(p);
}

// The address of the last word that lies wholly within the page that holds address.
constexpr uintptr_t LastWordInPage(uintptr_t address) {
  return (address | (kPageSize - 1)) - (kWordSize - 1);
}

// The word at p, which straddles a page boundary bytesInPage bytes on. The next page need not be
// mapped when the terminator lies before it, so the bytes up to the boundary are taken one at a
// time: at a terminator the word ends there, with zero bytes after it, which the resolution never
// looks past. Without one the text goes on into the next page, and the whole word is readable.
__attribute__((always_inline, no_sanitize("address"))) inline uint32_t LoadStraddlingWord(
    const char* p, uintptr_t bytesInPage) {
  uint32_t word = 0;
  for (uintptr_t i = 0; i < bytesInPage; ++i) {
    const uint8_t byte = ByteAt(p + i);
    if (byte == 0) return word;
    word |= static_cast<uint32_t>(byte) << (8 * i);
  }
  return LoadWord(p);
}

// The word at p once p has passed lastWord, the limit of the page the scan was in: either p
// has entered a later page, which sets the limit anew, or the word at p straddles a boundary.
__attribute__((always_inline, no_sanitize("address"))) inline uint32_t LoadWordPastLimit(
    const char* p, uintptr_t& lastWord) {
  lastWord = LastWordInPage(Address(p));
  if (Address(p) <= lastWord) return LoadWord(p);
  const uintptr_t bytesInPage = lastWord + kWordSize - Address(p);
  lastWord += kPageSize;  // the next word lies wholly within the next page
  return LoadStraddlingWord(p, bytesInPage);
}

// Moves p to the next word that may hold the first character or the terminator, and returns
// that word. Comparing p with the last whole word of its page costs one compare per word and
// keeps the rare straddling word off the hot path.
__attribute__((always_inline, no_sanitize("address"))) inline uint32_t ScanWords(const char*& p,
                                                                                 uint32_t firsts) {
  uintptr_t lastWord = LastWordInPage(Address(p));
  for (;; p += kWordSize) {
    uint32_t word;
    if (Address(p) <= lastWord) [[likely]] {
      word = LoadWord(p);
    } else {
      word = LoadWordPastLimit(p, lastWord);
    }
    if (MayHoldFirstOrEnd(word, firsts)) return word;
  }
}

// One byte of a flagged word, taken in address order. The first character is tested before
// the terminator; either ends the resolution, leaving in stop the candidate or null for the end.
[[gnu::always_inline]] inline bool ResolveStep(uint32_t word, int32_t index, uint8_t first,
                                               const char* wordStart, const char*& stop) {
  const uint8_t byte = static_cast<uint8_t>(word >> (8 * index));
  if (byte == first) {
    stop = wordStart + index;
    return true;
  }
  if (byte == 0) {
    stop = nullptr;
    return true;
  }
  return false;
}

// Whether pattern occurs at candidate, whose first byte is already known to match. Positions 1
// to 9 are straight-line, so a pattern of up to nine characters never enters the loop.
[[gnu::always_inline]] inline bool MatchesAt(const char* candidate, const char* pattern) {
  bool matched;
  if (VerifyStep(candidate, pattern, 1, matched) || VerifyStep(candidate, pattern, 2, matched) ||
      VerifyStep(candidate, pattern, 3, matched) || VerifyStep(candidate, pattern, 4, matched) ||
      VerifyStep(candidate, pattern, 5, matched) || VerifyStep(candidate, pattern, 6, matched) ||
      VerifyStep(candidate, pattern, 7, matched) || VerifyStep(candidate, pattern, 8, matched) ||
      VerifyStep(candidate, pattern, 9, matched)) {
    return matched;
  }
  for (int32_t k = 10;; k += 4) {
    if (VerifyStep(candidate, pattern, k, matched) ||
        VerifyStep(candidate, pattern, k + 1, matched) ||
        VerifyStep(candidate, pattern, k + 2, matched) ||
        VerifyStep(candidate, pattern, k + 3, matched)) {
      return matched;
    }
  }
}

}  // namespace

// Like a C library's own word-at-a-time routines, this reads whole words that may extend past
// the terminator within the same page.
__attribute__((no_sanitize("address"))) const char* InStringL(const char* text,
                                                              const char* pattern) {
  const uint8_t first = ByteAt(pattern);
  // With an empty pattern the terminator would become the candidate and the verification would
  // read past the pattern's end.
  if (first == 0) return text;
  const uint32_t firsts = Broadcast(first);
  for (const char* p = text;;) {
    const uint32_t word = ScanWords(p, firsts);
    const char* stop;
    if (ResolveStep(word, 0, first, p, stop) || ResolveStep(word, 1, first, p, stop) ||
        ResolveStep(word, 2, first, p, stop) || ResolveStep(word, 3, first, p, stop)) {
      if (stop == nullptr) return nullptr;
      if (MatchesAt(stop, pattern)) return stop;
      // The next word begins right after the failed candidate, whatever its alignment, so an
      // occurrence that overlaps it is still found.
      p = stop + 1;
    } else {
      p += kWordSize;  // a false alarm: neither the first character nor the terminator
    }
  }
}
