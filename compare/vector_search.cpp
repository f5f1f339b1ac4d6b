// A search at the machine's limit on ordinary text, and linear on any.
//
// The scan compares two bytes of the pattern, each at its own offset, with 16 or 32 text
// positions at once, and only the positions where both agree go on to a verification. Which
// two bytes decides the speed: a text's commonest bytes (a space, 'e', the lead byte of every
// Cyrillic letter) would make a candidate of every few positions, so the pattern's bytes are
// ranked by a fixed table of how often each byte value occurs in text (byte_ranks.hpp, made
// by byte_ranks.py from named texts), and the two rarest distinct ones are taken. A pattern of
// 2 or 3 bytes is compared whole by the scan, which leaves nothing to verify; a pattern of one
// byte is the C library's memchr, the scan every other one is measured against.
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
#include "compare/vector_search.hpp"

#include <emmintrin.h>  // SSE2: 16-byte byte compares and the byte mask of a register

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#include "compare/byte_ranks.hpp"
#include "compare/vector_filter.hpp"
#include "platform/cpu_features.hpp"

namespace compare::vector_filter {
namespace {

struct Sse2 {
  using Vector = __m128i;
  static constexpr size_t kWidth = sizeof(Vector);
  static Vector Splat(char byte) { return _mm_set1_epi8(byte); }
  static Vector Load(const char* p) {
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static Vector Equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Vector And(Vector a, Vector b) { return _mm_and_si128(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static uint32_t Mask(Vector v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
};

// A position's rank and the position in one word: the smallest is the rarest byte, at its
// first place. Minimums of these are branch-free, where comparing ranks and then positions
// would mispredict at random for every byte of a pattern.
constexpr uint64_t kNone = ~uint64_t{0};
// Pattern places ranked at least, however short the text.
constexpr size_t kFewestRanked = 4;

uint64_t RankAndPosition(const char* pattern, size_t offset) {
  return uint64_t{kByteRank[static_cast<uint8_t>(pattern[offset])]} << 32 | offset;
}

// The bytes below this rank average under 0.1% of the table's texts, one in 1000 bytes or
// fewer: a scan on such a byte alone meets few candidates and runs at one load a register.
constexpr uint64_t kRareRank = 128;
bool IsRare(uint64_t rankAndPosition) { return rankAndPosition >> 32 < kRareRank; }

// The plan of a 2- or 3-byte pattern: all of it, and which of its bytes is the rarest.
Plan WholePlan(const char* pattern, size_t patternLength) {
  uint64_t rarest = RankAndPosition(pattern, 0);
  for (size_t i = 1; i < patternLength; ++i) rarest = std::min(rarest, RankAndPosition(pattern, i));
  return {pattern,       patternLength, {0, 1, 2, 0},
          patternLength, true,          static_cast<size_t>(rarest & 0xFF),
          IsRare(rarest)};
}

}  // namespace

Plan PlanFor(const char* pattern, size_t patternLength, size_t textLength) {
  if (patternLength <= 3) return WholePlan(pattern, patternLength);
  // Ranking a pattern byte costs about two cycles, the scan about one for every 16 to 32 text
  // bytes: on a short text a 16-byte pattern's ranks alone would cost more than the whole
  // scan. So about one pattern place per 64 text bytes is ranked (4 at least), at an even
  // stride, and always the last place. The stride is a power of two, between half and twice
  // the exact one: a division would cost as much as the ranking it saves.
  const size_t ranked = std::max(kFewestRanked, textLength / 64);
  const int spare = std::bit_width(patternLength) - std::bit_width(ranked);
  const size_t stride = spare > 0 ? size_t{1} << spare : 1;
  const size_t last = patternLength - 1;
  // Two passes of plain minimums, which keep one short dependency chain each.
  uint64_t rarest = RankAndPosition(pattern, last);
  for (size_t i = 0; i < last; i += stride) rarest = std::min(rarest, RankAndPosition(pattern, i));
  const auto rarestAt = static_cast<size_t>(rarest & 0xFFFFFFFF);
  // The rarest of the other byte values: places holding the rarest one count as none.
  uint64_t other = kNone;
  const auto consider = [&](size_t i) {
    other = std::min(other, pattern[i] == pattern[rarestAt] ? kNone : RankAndPosition(pattern, i));
  };
  for (size_t i = 0; i < last; i += stride) consider(i);
  consider(last);
  // All ranked bytes alike: the rarest and the other end of the pattern.
  size_t otherAt = static_cast<size_t>(other & 0xFFFFFFFF);
  if (other == kNone) otherAt = rarestAt == last ? 0 : last;
  Plan plan{pattern, patternLength, {}, 2, false, 0, IsRare(rarest)};
  plan.offsets[0] = std::min(rarestAt, otherAt);
  plan.offsets[1] = std::max(rarestAt, otherAt);
  plan.rarest = rarestAt < otherAt ? 0 : 1;
  return plan;
}

Plan WiderPlan(const Plan& plan) {
  Plan wider = plan;
  wider.count = 4;
  const size_t last = plan.patternLength - 1;
  const auto taken = [&](size_t k, size_t i) {
    return std::find(wider.offsets, wider.offsets + k, i) != wider.offsets + k;
  };
  for (size_t k = 2; k < 4; ++k) {
    if (!taken(k, 0)) {
      wider.offsets[k] = 0;
    } else if (!taken(k, last)) {
      wider.offsets[k] = last;
    } else {
      uint64_t rarest = kNone;
      for (size_t i = 0; i < plan.patternLength; ++i) {
        rarest = std::min(rarest, taken(k, i) ? kNone : RankAndPosition(plan.pattern, i));
      }
      wider.offsets[k] = static_cast<size_t>(rarest & 0xFFFFFFFF);
    }
  }
  std::sort(wider.offsets, wider.offsets + 4);
  return wider;
}

const char* SearchFewPositions(const char* text, size_t textLength, const char* pattern,
                               size_t patternLength) {
  const size_t positions = textLength - patternLength + 1;
  const size_t last = patternLength - 1;
  size_t spent = 0;  // the verification's count, of no use here: at most 15 verifications
  for (size_t at = 0; at < positions; ++at) {
    if (text[at] == pattern[0] && text[at + last] == pattern[last] &&
        Verify(text + at, pattern, patternLength, spent)) {
      return text + at;
    }
  }
  return nullptr;
}

const char* EnterSse2(const char* text, size_t textLength, const char* pattern,
                      size_t patternLength) {
  return EnterFor<Sse2>(text, textLength, pattern, patternLength);
}

Opened OpenSse2(const char* text, size_t textLength, const char* pattern, size_t patternLength) {
  return OpenFor<Sse2>(text, textLength, pattern, patternLength);
}

const char* SearchSse2(const char* text, size_t textLength, const Plan& plan) {
  return ScanFor<Sse2>(text, textLength, plan);
}

namespace {

using Entry = const char* (*)(const char*, size_t, const char*, size_t);

// The entry for this processor, chosen at the first search: a search then costs one load and
// one predicted indirect jump more than a direct call, where testing the choice on every call
// kept it in a register and made every entry save the registers that held it.
const char* ChooseEntry(const char* text, size_t textLength, const char* pattern,
                        size_t patternLength);
std::atomic<Entry> chosenEntry{ChooseEntry};

const char* ChooseEntry(const char* text, size_t textLength, const char* pattern,
                        size_t patternLength) {
  const Entry entry = platform::HasAvx2() ? EnterAvx2 : EnterSse2;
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
}  // namespace compare::vector_filter

const char* VectorSearch(const char* text, size_t textLength, const char* pattern,
                         size_t patternLength) {
  using namespace compare::vector_filter;
  if (patternLength == 0) return text;
  if (patternLength > textLength) return nullptr;
  if (patternLength == 1) return FindByte(text, textLength, pattern[0]);
  const size_t positions = textLength - patternLength + 1;
  if (positions < Sse2::kWidth) return SearchFewPositions(text, textLength, pattern, patternLength);
  // Shorter than an AVX2 register's positions, the SSE2 opening is the one that fits.
  if (positions < 32) return EnterSse2(text, textLength, pattern, patternLength);
  return chosenEntry.load(std::memory_order_relaxed)(text, textLength, pattern, patternLength);
}
