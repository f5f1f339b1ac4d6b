// The plan: the pattern's bytes ranked by the fixed table, the rarest two taken. Ranking costs
// cycles a search must win back, so it is branch-free and, for long patterns, linear.
#include "vector_search/all/plan.hpp"

#include <algorithm>
#include <cstdint>

#include "vector_search/all/byte_ranks.hpp"

namespace vector_search {
namespace {

// A place's rank and the place in one word, the rank in the high half: the smallest is the
// rarest byte, at its first place. Minimums of these are branch-free, where comparing ranks
// and then places would mispredict at random for every byte of a pattern.
constexpr uint64_t kNone = ~uint64_t{0};
constexpr int kRankShift = 32;
constexpr uint64_t kPlaceBits = (uint64_t{1} << kRankShift) - 1;

constexpr uint64_t Packed(uint64_t rank, size_t place) { return rank << kRankShift | place; }
constexpr uint64_t RankOf(uint64_t packed) { return packed >> kRankShift; }
constexpr size_t PlaceOf(uint64_t packed) { return static_cast<size_t>(packed & kPlaceBits); }

uint64_t RankedPlace(const char* pattern, size_t place) {
  return Packed(kByteRank[static_cast<uint8_t>(pattern[place])], place);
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
// ranked place, as RankedPlace gives them; kNone when there is no other.
struct Rarest {
  uint64_t rarest;
  uint64_t other;
};

// Few places: two passes of plain minimums, each in two chains, even and odd places, so that
// a pass waits on half as many minimums in a row; a minimum of these words is the same in any
// order.
Rarest ByMinimums(const char* pattern, size_t last) {
  uint64_t even = RankedPlace(pattern, last);
  uint64_t odd = kNone;
  size_t i = 0;
  for (; i + 2 <= last; i += 2) {
    even = std::min(even, RankedPlace(pattern, i));
    odd = std::min(odd, RankedPlace(pattern, i + 1));
  }
  if (i < last) even = std::min(even, RankedPlace(pattern, i));
  const uint64_t rarest = std::min(even, odd);
  const char rarestByte = pattern[PlaceOf(rarest)];
  // Places holding the rarest byte count as none.
  const auto ranked = [&](size_t place) {
    return pattern[place] == rarestByte ? kNone : RankedPlace(pattern, place);
  };
  even = ranked(last);
  odd = kNone;
  for (i = 0; i + 2 <= last; i += 2) {
    even = std::min(even, ranked(i));
    odd = std::min(odd, ranked(i + 1));
  }
  if (i < last) even = std::min(even, ranked(i));
  return {rarest, std::min(even, odd)};
}

// No place: above every place a plan can hold (RankedPlace keeps 32 bits of it), and of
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
bool IsRare(uint64_t rankedPlace) { return RankOf(rankedPlace) < kRareRank; }

// The plan on the two bytes found: the rarest and the other end of the pattern when all
// ranked bytes are alike.
Plan TwoBytePlan(const char* pattern, size_t patternLength, Rarest found) {
  const size_t last = patternLength - 1;
  const size_t rarestAt = PlaceOf(found.rarest);
  size_t otherAt = PlaceOf(found.other);
  if (found.other == kNone) otherAt = rarestAt == last ? 0 : last;
  Plan plan{.pattern = pattern,
            .patternLength = patternLength,
            .offsets = {},
            .count = 2,
            .whole = false,
            .rarest = 0,
            .rareByte = IsRare(found.rarest)};
  plan.offsets[0] = std::min(rarestAt, otherAt);
  plan.offsets[1] = std::max(rarestAt, otherAt);
  plan.rarest = rarestAt < otherAt ? 0 : 1;
  return plan;
}

// Each byte value's first place in the pattern, kAbsent for the values it lacks: one pass that
// writes every place into a table by byte value, from the last place down so that each value
// keeps its first. A store a place, where the minimums cost two passes of two loads, a compare
// and a move: a quarter to a third of their time at 1024 places and more.
struct FirstPlaces {
  uint32_t at[256];
};
FirstPlaces FirstPlacesOf(const char* pattern, size_t patternLength) {
  FirstPlaces first;
  for (uint32_t& at : first.at) at = kAbsent;
  const auto write = [&](size_t i) {
    first.at[static_cast<uint8_t>(pattern[i])] = static_cast<uint32_t>(i);
  };
  size_t i = patternLength;
  for (; i >= 4; i -= 4) {
    write(i - 1);
    write(i - 2);
    write(i - 3);
    write(i - 4);
  }
  while (i > 0) write(--i);
  return first;
}

// Many places: the first places, then a walk of the values in rank order.
Rarest ByFirstPlaces(const char* pattern, size_t patternLength) {
  const FirstPlaces first = FirstPlacesOf(pattern, patternLength);
  const auto found = [&](size_t rank) {
    return rank == 256 ? kNone : Packed(rank, first.at[kByteOfRank.value[rank]]);
  };
  const size_t rarestRank = HeldFrom(first.at, 0);
  return {found(rarestRank), found(HeldFrom(first.at, rarestRank + 1))};
}

// Out of line, so that the table and the registers it needs stay off the short patterns'
// path: inlined, they make the minimums reload from the stack.
[[gnu::noinline]] Plan LongPlan(const char* pattern, size_t patternLength) {
  return TwoBytePlan(pattern, patternLength, ByFirstPlaces(pattern, patternLength));
}

// The plan of a 2- to 4-byte pattern: all of it, and which of its bytes is the rarest.
Plan WholePlan(const char* pattern, size_t patternLength) {
  uint64_t rarest = RankedPlace(pattern, 0);
  for (size_t i = 1; i < patternLength; ++i) rarest = std::min(rarest, RankedPlace(pattern, i));
  return {.pattern = pattern,
          .patternLength = patternLength,
          .offsets = {0, 1, 2, 3},
          .count = patternLength,
          .whole = true,
          .rarest = PlaceOf(rarest),
          .rareByte = IsRare(rarest)};
}

}  // namespace

Plan PlanFor(const char* pattern, size_t patternLength) {
  if (patternLength == 2) return WholePlan(pattern, patternLength);
  // A pattern this short has too few places for the table: its minimums stay in line, out of
  // the long path's way, since a few cycles show in a short pattern's search.
  if (patternLength > kTablePlaces) [[unlikely]] {
    return LongPlan(pattern, patternLength);
  }
  return TwoBytePlan(pattern, patternLength, ByMinimums(pattern, patternLength - 1));
}

RarestBytes RarestBytesOf(const char* pattern, size_t patternLength) {
  const FirstPlaces first = FirstPlacesOf(pattern, patternLength);
  RarestBytes rarest{};
  for (size_t rank = HeldFrom(first.at, 0); rank < 256 && rarest.count < kSampledBytes;
       rank = HeldFrom(first.at, rank + 1)) {
    const uint8_t value = kByteOfRank.value[rank];
    rarest.values[rarest.count] = value;
    rarest.places[rarest.count] = first.at[value];
    ++rarest.count;
  }
  return rarest;
}

Plan SampledPlan(const Plan& plan, const RarestBytes& rarest, const uint32_t* occurrences,
                 size_t sampleLength) {
  // Occurrences and the table's order in one word, so that the smallest is the rarest in the
  // sample and the table breaks ties.
  const auto key = [&](size_t k) { return uint64_t{occurrences[k]} << 8 | k; };
  size_t first = 0;
  for (size_t k = 1; k < rarest.count; ++k) {
    if (key(k) < key(first)) first = k;
  }
  const bool rare = uint64_t{occurrences[first]} * kRareInSample <= sampleLength;
  Plan sampled = plan;
  if (plan.whole) {
    sampled.rarest = rarest.places[first];
    sampled.rareByte = rare;
    return sampled;
  }
  size_t second = first;
  for (size_t k = 0; k < rarest.count; ++k) {
    if (k != first && (second == first || key(k) < key(second))) second = k;
  }
  const size_t rarestAt = rarest.places[first];
  // A pattern of one value keeps its two ends.
  const size_t otherAt = second != first                      ? rarest.places[second]
                         : rarestAt == plan.patternLength - 1 ? 0
                                                              : plan.patternLength - 1;
  sampled.offsets[0] = std::min(rarestAt, otherAt);
  sampled.offsets[1] = std::max(rarestAt, otherAt);
  sampled.rarest = rarestAt < otherAt ? 0 : 1;
  sampled.rareByte = rare;
  return sampled;
}

Plan FourBytePlan(const Plan& plan) {
  if (plan.patternLength <= 4) return WholePlan(plan.pattern, plan.patternLength);
  Plan wider = plan;
  wider.count = 4;
  const size_t last = plan.patternLength - 1;
  // Whether place i is among the first k offsets, k <= 3.
  const auto taken = [&](size_t k, size_t i) {
    return i == wider.offsets[0] || i == wider.offsets[1] || (k > 2 && i == wider.offsets[2]);
  };
  // The rarest values at their first places, by one table of first places: linear in the
  // pattern, where ranking every place for each offset costs two passes of a few compares.
  const FirstPlaces first = FirstPlacesOf(plan.pattern, plan.patternLength);
  for (size_t k = 2; k < 4; ++k) {
    size_t chosen = 0;
    if (taken(k, 0)) chosen = last;
    for (size_t rank = HeldFrom(first.at, 0); taken(k, chosen) && rank < 256;
         rank = HeldFrom(first.at, rank + 1)) {
      chosen = first.at[kByteOfRank.value[rank]];
    }
    // Every value's first place taken: the pattern holds at most three values, and a place
    // not taken is among its first four.
    for (chosen = taken(k, chosen) ? 1 : chosen; taken(k, chosen);) ++chosen;
    wider.offsets[k] = chosen;
  }
  std::sort(wider.offsets, wider.offsets + 4);
  return wider;
}

Plan BytePlan(const char* pattern, size_t patternLength, size_t place) {
  return {.pattern = pattern,
          .patternLength = patternLength,
          .offsets = {place, 0, 0, 0},
          .count = 1,
          .whole = false,
          .rarest = 0,
          .rareByte = true};
}

Plan RarestBytePlan(const Plan& plan) {
  return BytePlan(plan.pattern, plan.patternLength, plan.offsets[plan.rarest]);
}

}  // namespace vector_search
