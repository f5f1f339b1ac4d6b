// A search at the machine's limit on ordinary text, and linear on any.
//
// The scan compares two bytes of the pattern, each at its own offset, with 16 or 32 text
// positions at once, and only the positions where both agree go on to a verification. Which
// two bytes decides the speed: a text's commonest bytes (a space, 'e', the lead byte of every
// Cyrillic letter) would make a candidate of every few positions, so the pattern's bytes are
// ranked by a fixed table of how often each byte value occurs in text (all/byte_ranks.hpp,
// made by tools/byte_ranks.py from named texts), and the two rarest distinct ones are taken. A
// pattern of 2 or 3 bytes is compared whole by the scan, which leaves nothing to verify; a pattern
// of one byte is the C library's memchr, the scan every other one is measured against.
//
// Most searches end early, when every match is counted, or are short, and for them a plan
// costs more than the scan: ranking a 16-byte pattern takes about as long as scanning 256
// bytes. So a search opens on the pattern's first and last bytes (on all of a 2- or 3-byte
// pattern) before any plan, inlined into an entry of its own for each instruction set, and
// makes no call at all when it ends there; a text of up to 4096 positions is opened whole,
// unless the opening keeps meeting false candidates.
//
// A filter can be defeated: a text and a pattern made of the same few bytes give a candidate
// at every position and a long verification at each. The verifier therefore counts what it
// compares, and once that exceeds the text scanned so far it hands the rest of the text to a
// Two-Way search, whose time is linear however the input is made.
//
// Nothing is read outside the text or the pattern: the last register step is moved back to
// end at the text's end, and texts with fewer positions than a register are searched a byte
// at a time.
#include <atomic>
#include <cstdint>
#include <cstring>  // memchr

#include "platform/processor.hpp"
#include "vector_search/all/step_masks.hpp"
#include "vector_search/vector_search.hpp"
#include "vector_search/x86/entries.hpp"
#include "vector_search/x86/sse2.hpp"

namespace vector_search {
namespace {

using Entry = const char* (*)(const char*, size_t, const char*, size_t);

// The entry for this processor, chosen at the first search: a search then costs one load and
// one predicted indirect jump more than a direct call, where testing the choice on every call
// keeps it in a register and makes every entry save the registers that hold it.
const char* ChooseEntry(const char* text, size_t textLength, const char* pattern,
                        size_t patternLength);
std::atomic<Entry> chosenEntry{ChooseEntry};

const char* ChooseEntry(const char* text, size_t textLength, const char* pattern,
                        size_t patternLength) {
  const Entry entry =
      platform::VectorIsaInUse() >= platform::VectorIsa::kAvx2 ? EnterAvx2 : EnterSse2;
  chosenEntry.store(entry, std::memory_order_relaxed);
  return entry(text, textLength, pattern, patternLength);
}

// A one-byte pattern is memchr, the roofline itself; its first 16 positions are looked at
// here, since most of the searches that end early end there, and a call costs as much as them.
const char* FindByte(const char* text, size_t textLength, char byte) {
  if (textLength >= Sse2::kWidth) {
    const uint32_t mask = Sse2::Mask(Sse2::Equal(Sse2::Load(text), Sse2::Splat(byte)));
    if (mask != 0) return text + LowestBit(mask);
    text += Sse2::kWidth;
    textLength -= Sse2::kWidth;
  }
  return static_cast<const char*>(std::memchr(text, byte, textLength));
}

}  // namespace

}  // namespace vector_search

const char* VectorSearch(const char* text, size_t textLength, const char* pattern,
                         size_t patternLength) {
  using namespace vector_search;
  if (patternLength == 0) return text;
  if (patternLength > textLength) return nullptr;
  if (patternLength == 1) return FindByte(text, textLength, pattern[0]);
  const size_t positions = textLength - patternLength + 1;
  if (positions < Sse2::kWidth) return SearchFewPositions(text, textLength, pattern, patternLength);
  // Shorter than an AVX2 register's positions, the SSE2 opening is the one that fits.
  if (positions < kAvx2Width) return EnterSse2(text, textLength, pattern, patternLength);
  return chosenEntry.load(std::memory_order_relaxed)(text, textLength, pattern, patternLength);
}
