// Word-at-a-time pieces: four text bytes read as one 32-bit word, a test for a zero byte in
// it, and the loads that keep such reads from reaching an unmapped page. Shared by InStringL
// and StringLengthWord, whose words start at the text's first byte, whatever its alignment.
#pragma once

#include <bit>      // std::endian, for which byte of a word comes first in memory
#include <cstdint>  // uintptr_t, for the page arithmetic on addresses
#include <cstring>  // std::memcpy, the one well-defined way to load an unaligned word

#include "util/attributes.hpp"
#include "util/steps.hpp"

namespace word {

// The lowest byte of a word is the one at the lowest address only on a little-endian host,
// which both the byte-by-byte resolutions and the first-zero index rely on.
static_assert(std::endian::native == std::endian::little);

constexpr uint32_t kBytes = 4;
constexpr uint32_t kOnes = 0x01010101;
constexpr uint32_t kHighs = 0x80808080;

// Page protection never changes inside an aligned 4096-byte block, whatever the system's page
// size, since every x86 page size is a multiple of 4096.
constexpr uintptr_t kPageBlock = 4096;

// The byte in every byte of a word, so that one XOR compares four text bytes with it.
constexpr uint32_t Broadcast(uint8_t byte) { return byte * kOnes; }

// Subtracting kOnes takes 1 from every byte at once, borrows running upward. Below the lowest
// zero byte nothing borrows, so that byte becomes 0xFF and sets its bit 7: a word with a zero
// byte is never missed. Bytes of 0x81 or more, and bytes a borrow reaches, set it too; for a
// caller that then looks at the bytes one by one such false alarms change no result.
constexpr uint32_t LooseZeroBytes(uint32_t x) { return (x - kOnes) & kHighs; }

// Per byte b of x: b - 1 sets bit 7 only for b = 0 or b >= 0x81, and NOT b has bit 7 only for
// b < 0x80, so both hold only for b = 0. A borrow starts only at a zero byte, so the bytes
// below the first zero byte are exact and only bytes above it (such as a 0x01) can be marked.
constexpr uint32_t ZeroByteMarks(uint32_t x) { return (x - kOnes) & ~x & kHighs; }

static_assert(LooseZeroBytes(0x41424344) == 0 && LooseZeroBytes(0x41004344) != 0);
static_assert(LooseZeroBytes(0x41824344) != 0);  // a false alarm: 0x82 - 1 keeps bit 7
static_assert(ZeroByteMarks(0x41824344) == 0 && ZeroByteMarks(0x01004344) == 0x80800000);

// The word at p, which may extend past a text's terminator within its block.
SEARCHBENCH_FORCE_INLINE SEARCHBENCH_READS_PAST_TERMINATOR inline uint32_t Load(const char* p) {
  uint32_t value;
  std::memcpy(&value, p, kBytes);
  return value;
}

// Bytes from p to the end of its 4096-byte block, 1 to 4096.
SEARCHBENCH_FORCE_INLINE inline uintptr_t BytesToBlockEnd(const char* p) {
  return kPageBlock - (reinterpret_cast<uintptr_t>(p) & (kPageBlock - 1));
}

// The address of the last word that lies wholly within the block that holds p: a word read at
// or below it never reaches the next block.
SEARCHBENCH_FORCE_INLINE inline uintptr_t LastWholeWord(const char* p) {
  return (reinterpret_cast<uintptr_t>(p) | (kPageBlock - 1)) - (kBytes - 1);
}

// The word at p, which straddles a block boundary bytesInBlock bytes on. The next block need
// not be mapped when the terminator lies before it, so the bytes up to the boundary are taken
// one at a time: at a terminator the word ends there, with zero bytes after it, so that a test
// for the first zero byte, or for any byte up to it, sees what a whole read would. Without one
// the text goes on into the next block, and the whole word is readable.
SEARCHBENCH_FORCE_INLINE SEARCHBENCH_READS_PAST_TERMINATOR inline uint32_t LoadStraddlingWord(
    const char* p, uintptr_t bytesInBlock) {
  uint32_t value = 0;
  for (uintptr_t i = 0; i < bytesInBlock; ++i) {
    const uint8_t byte = steps::ByteAt(p + i);
    if (byte == 0) return value;
    value |= static_cast<uint32_t>(byte) << (8 * i);
  }
  return Load(p);
}

// The word at p once p has passed lastWord, the limit of the block the scan was in: either p
// has entered a later block, which sets the limit anew, or the word at p straddles a boundary.
SEARCHBENCH_FORCE_INLINE SEARCHBENCH_READS_PAST_TERMINATOR inline uint32_t LoadWordPastLimit(
    const char* p, uintptr_t& lastWord) {
  lastWord = LastWholeWord(p);
  if (reinterpret_cast<uintptr_t>(p) <= lastWord) return Load(p);
  lastWord += kPageBlock;  // the next word lies wholly within the next block
  return LoadStraddlingWord(p, BytesToBlockEnd(p));
}

// The word at p, for a scan that keeps in lastWord the last whole word of its block: read
// directly up to that limit, the common case, and through LoadWordPastLimit beyond it.
SEARCHBENCH_FORCE_INLINE SEARCHBENCH_READS_PAST_TERMINATOR inline uint32_t LoadWithinBlocks(
    const char* p, uintptr_t& lastWord) {
  return reinterpret_cast<uintptr_t>(p) <= lastWord ? Load(p) : LoadWordPastLimit(p, lastWord);
}

}  // namespace word
