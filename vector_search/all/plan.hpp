// Which of a pattern's bytes the vector search's scan compares, chosen by the fixed rank table
// of how often each byte value occurs in text (byte_ranks.hpp), or by how often the pattern's
// rarest bytes occur in a sample of the text itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vector_search {

// What the scan compares: the bytes of the pattern at up to four offsets, ascending. When
// they are the whole pattern (2 to 4 bytes) a candidate is an occurrence; otherwise it is
// verified.
struct Plan {
  const char* pattern;
  size_t patternLength;
  size_t offsets[4];
  size_t count;   // offsets in use, 1 to 4
  bool whole;     // the offsets cover the whole pattern
  size_t rarest;  // which of the offsets holds the rarest byte
  bool rareByte;  // that byte is rare enough in text for a scan on it alone to pay
};

// From this many places on, a plan ranks the pattern by a table of each value's first place,
// which pays for its fixed part (the fill, the walk) against two passes of minimums, on GCC and
// Clang builds and patterns from five corpora.
inline constexpr size_t kTablePlaces = 64;

// What PlanFor and the planned stages' set-up cost, in the verifier's units (a byte compared,
// kCandidateCost a candidate), which come to about a core cycle each: on AMD EPYC family 26
// model 2 with GCC 12 the minimums took about 20 cycles and 4.5 a place, the table about 250 and
// 0.9 a place (5 places 42, 16 places 99, 64 places 330, 256 places 465, 4096 places 3880), and
// the set-up about 64.
constexpr size_t PlanCost(size_t patternLength) {
  constexpr size_t kSetUp = 64;
  return kSetUp + (patternLength <= kTablePlaces ? 20 + 9 * patternLength / 2
                                                 : 250 + 9 * patternLength / 10);
}

// The whole of a pattern of 2 bytes; otherwise its rarest byte and the rarest byte unlike it,
// or, when all its bytes are alike, its first and last: a pattern of 3 or 4 bytes too, whose
// scan then loads two registers a step rather than three or four, each but an aligned one
// across two cache lines with AVX-512. Every place is ranked, in time linear in patternLength.
// patternLength >= 2.
Plan PlanFor(const char* pattern, size_t patternLength);

// The pattern's rarest distinct byte values by the table, rarest first, each at its first
// place: what a sample of the text is counted on.
constexpr size_t kSampledBytes = 4;
struct RarestBytes {
  size_t count;  // values found, 1 to kSampledBytes
  uint8_t values[kSampledBytes];
  size_t places[kSampledBytes];
};
RarestBytes RarestBytesOf(const char* pattern, size_t patternLength);

// The plan again, from each of rarest's values' occurrences in a sample of sampleLength bytes
// of the text: the rarest two by the sample (the table's order among equals), the first of
// them rare when it occurs at most once in kRareInSample sample bytes. A pattern of 2 to 4
// bytes keeps its offsets; only which is rarest moves.
// A byte at one in 700 (English's 'O') is too common for the one-byte scan: each of its
// candidates is a mispredicted branch, which from memory also throws away the loads in
// flight, and a text past the caches went at 0.65 of memchr on it against 0.9-0.95 on two
// bytes. At one in 2048 the English text grown to 256 MiB still went at 0.73-0.79 of memchr,
// at one in 4096 at 0.87-0.95 (AMD EPYC family 26 model 2, GCC 12).
constexpr size_t kRareInSample = 4096;
Plan SampledPlan(const Plan& plan, const RarestBytes& rarest, const uint32_t* occurrences,
                 size_t sampleLength);

// For a text where two bytes pass too often (DNA, machine code, a text that repeats): the
// whole of a pattern of 3 or 4 bytes; for a longer one, the plan's two offsets, and the
// pattern's first and last places, or where one of those is taken already, its rarest other
// places. Places far apart
// break up a text's short repetitions, which two neighbouring places would share. Linear in
// patternLength.
Plan FourBytePlan(const Plan& plan);

// The plan's rarest byte alone, for a text where it is rare enough for a scan on it alone.
Plan RarestBytePlan(const Plan& plan);

// The pattern's byte at place alone, patternLength >= 2: for a text where the opening found
// that byte to reject the candidates of its others.
Plan BytePlan(const char* pattern, size_t patternLength, size_t place);

}  // namespace vector_search
