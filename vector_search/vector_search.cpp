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
#include "vector_search/vector_search.hpp"

#include <emmintrin.h>  // SSE2: 16-byte byte compares and the byte mask of a register

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/processor.hpp"
#include "vector_search/byte_ranks.hpp"
#include "vector_search/vector_filter.hpp"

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

// The byte value of each rank. The table ranks each value differently, so the rarest byte
// unlike the rarest is the next rank the pattern holds; the static_assert keeps it so.
struct ByteOfRank {
  uint8_t value[256];
  bool permutation;
};
constexpr ByteOfRank InvertRanks() {
  ByteOfRank inverse{};
  bool taken[256] = {};
  inverse.permutation = true;
  for (size_t byte = 0; byte < 256; ++byte) {
    inverse.permutation = inverse.permutation && !taken[kByteRank[byte]];
    taken[kByteRank[byte]] = true;
    inverse.value[kByteRank[byte]] = static_cast<uint8_t>(byte);
  }
  return inverse;
}
constexpr ByteOfRank kByteOfRank = InvertRanks();
static_assert(kByteOfRank.permutation, "every byte value has a rank of its own");

// The rarest ranked byte and the rarest ranked byte of another value, each at its first
// ranked place, as RankAndPosition gives them; kNone when there is no other.
struct Rarest {
  uint64_t rarest;
  uint64_t other;
};

// Few places: two passes of plain minimums, which keep one short dependency chain each.
Rarest ByMinimums(const char* pattern, size_t last, size_t stride) {
  uint64_t rarest = RankAndPosition(pattern, last);
  for (size_t i = 0; i < last; i += stride) rarest = std::min(rarest, RankAndPosition(pattern, i));
  const char rarestByte = pattern[rarest & 0xFFFFFFFF];
  // Places holding the rarest byte count as none.
  uint64_t other = kNone;
  const auto consider = [&](size_t i) {
    other = std::min(other, pattern[i] == rarestByte ? kNone : RankAndPosition(pattern, i));
  };
  for (size_t i = 0; i < last; i += stride) consider(i);
  consider(last);
  return {rarest, other};
}

// No place: above every place a plan can hold (RankAndPosition keeps 32 bits of it), and of
// unlike bytes, so that no compiler fills a table with it by a string store, whose start-up
// costs as much as 60 places.
constexpr uint32_t kAbsent = 0xFFFFFFFE;

// The first rank from `rank` on whose byte value has a place in firstAt, or 256. Four ranks
// a step, by their places' AND, which is kAbsent only when all four are: a pattern drawn from text
// holds few of the rarest values, and the walk passes 25 to 90 ranks before the first it holds.
size_t HeldFrom(const uint32_t* firstAt, size_t rank) {
  const auto at = [&](size_t r) { return firstAt[kByteOfRank.value[r]]; };
  for (; rank % 4 != 0; ++rank) {
    if (at(rank) != kAbsent) return rank;
  }
  while (rank < 256 && (at(rank) & at(rank + 1) & at(rank + 2) & at(rank + 3)) == kAbsent) {
    rank += 4;
  }
  for (; rank < 256; ++rank) {
    if (at(rank) != kAbsent) return rank;
  }
  return 256;
}

// The bytes below this rank average under 0.1% of the table's texts, one in 1000 bytes or
// fewer: a scan on such a byte alone meets few candidates and runs at one load a register.
constexpr uint64_t kRareRank = 128;
bool IsRare(uint64_t rankAndPosition) { return rankAndPosition >> 32 < kRareRank; }

// The plan on the two bytes found: the rarest and the other end of the pattern when all
// ranked bytes are alike.
Plan TwoBytePlan(const char* pattern, size_t patternLength, Rarest found) {
  const size_t last = patternLength - 1;
  const auto rarestAt = static_cast<size_t>(found.rarest & 0xFFFFFFFF);
  size_t otherAt = static_cast<size_t>(found.other & 0xFFFFFFFF);
  if (found.other == kNone) otherAt = rarestAt == last ? 0 : last;
  Plan plan{pattern, patternLength, {}, 2, false, 0, IsRare(found.rarest)};
  plan.offsets[0] = std::min(rarestAt, otherAt);
  plan.offsets[1] = std::max(rarestAt, otherAt);
  plan.rarest = rarestAt < otherAt ? 0 : 1;
  return plan;
}

// Many places: one pass that writes each ranked place into a table by byte value, from the
// last place down so that each value keeps its first, and then a walk of the values in rank
// order. A store a place, where the minimums cost two passes of two loads, a compare and a
// move: a quarter to a third of their time at 1024 places and more.
Rarest ByFirstPlaces(const char* pattern, size_t last, size_t stride, size_t places) {
  uint32_t firstAt[256];
  for (uint32_t& at : firstAt) at = kAbsent;
  const auto write = [&](size_t i) {
    firstAt[static_cast<uint8_t>(pattern[i])] = static_cast<uint32_t>(i);
  };
  write(last);
  // The places below the last, 0, stride and so on, four a step.
  size_t i = places * stride;
  for (; places >= 4; places -= 4) {
    i -= 4 * stride;
    write(i + 3 * stride);
    write(i + 2 * stride);
    write(i + stride);
    write(i);
  }
  while (i > 0) write(i -= stride);
  const auto found = [&](size_t rank) {
    return rank == 256 ? kNone : uint64_t{rank} << 32 | firstAt[kByteOfRank.value[rank]];
  };
  // The last place is always ranked, so some rank is held.
  const size_t rarestRank = HeldFrom(firstAt, 0);
  return {found(rarestRank), found(HeldFrom(firstAt, rarestRank + 1))};
}

// Ranked places below the last from which the table pays for its fixed part (the fill, the
// walk): the two cost about 210 TSC ticks at 64 places, on GCC and Clang builds and patterns
// from five corpora, and the table is ahead from 80 on.
constexpr size_t kTablePlaces = 64;

// Ranking a pattern byte costs about two cycles, the scan about one for every 16 to 32 text
// bytes: on a short text a 16-byte pattern's ranks alone would cost more than the whole scan.
// So about one pattern place per 64 text bytes is ranked (4 at least), at an even stride, and
// always the last place. The stride is a power of two, between half and twice the exact one:
// a division would cost as much as the ranking it saves.
size_t StrideFor(size_t patternLength, size_t textLength) {
  const size_t ranked = std::max(kFewestRanked, textLength / 64);
  const int spare = std::bit_width(patternLength) - std::bit_width(ranked);
  return spare > 0 ? size_t{1} << spare : 1;
}

// Out of line, so that the table and the registers it needs leave the short patterns' path
// as it was: inlined, they made the minimums reload from the stack.
[[gnu::noinline]] Plan LongPlan(const char* pattern, size_t patternLength, size_t textLength) {
  const size_t stride = StrideFor(patternLength, textLength);
  const size_t last = patternLength - 1;
  const size_t placesBelowLast = ((last - 1) >> std::countr_zero(stride)) + 1;
  return TwoBytePlan(pattern, patternLength,
                     placesBelowLast < kTablePlaces
                         ? ByMinimums(pattern, last, stride)
                         : ByFirstPlaces(pattern, last, stride, placesBelowLast));
}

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
  // A pattern this short has too few places for the table at any stride: its minimums stay
  // in line, out of the long path's way, since a few cycles show in a short pattern's search.
  if (patternLength > kTablePlaces) [[unlikely]] {
    return LongPlan(pattern, patternLength, textLength);
  }
  return TwoBytePlan(pattern, patternLength,
                     ByMinimums(pattern, patternLength - 1, StrideFor(patternLength, textLength)));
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
