// Substring searches over byte arrays: the vector search, the first-and-last-byte filter it is
// measured against, and the linear-time search it hands its text to where its filter stops
// paying. Each finds the leftmost occurrence of pattern[0, patternLength) in text[0,
// textLength) and returns its address, or null; an empty pattern is found at text. Bytes
// compare exactly as unsigned values, 0 included, and none reads outside the two arrays.
//
// How the vector search works. Its scan compares two bytes of the pattern, each at its own
// offset, with 16, 32 or 64 text positions at once (SSE2, AVX2, AVX-512: the widest the
// processor has, chosen at the first search), and only the positions where both agree go on to
// a verification. Which two bytes decides the speed: a text's commonest bytes (a space, 'e', the
// lead byte of every Cyrillic letter) would make a candidate of every few positions, so every
// byte of the pattern is ranked by a fixed table of how often each byte value occurs in text,
// and the two rarest distinct ones are taken; a scan that has gone far without a match counts
// the pattern's rarest bytes in a sample of the text itself and takes its two again. A pattern
// of 2 bytes is compared whole, which leaves nothing to verify, and so is one of 3 or 4 where
// its two rarest bytes pass too often; a pattern of one byte is looked for in the text's first
// 32 positions before any call, and past them by the C library's memchr (with AVX-512, after
// four registers of its own), the scan every other one is measured against.
//
// Most searches end early, when every match is counted, or are short, and for them a plan costs
// more than the scan. So a search opens on the pattern's first and last bytes (all of a short
// pattern) before any plan, inlined into the instruction set's search of patterns of its length,
// and makes no call at all when it ends there. A longer pattern's opening goes on for as many
// register steps as a plan of it would cost, and hands over sooner only once its false
// candidates have cost what a plan would, and the rest of the text would cost more; with
// AVX-512 it compares the middle byte too where the first and last agree, and a text that byte
// tells apart (one of a few values) goes on to a scan on that byte alone, with no plan. A short
// pattern's opening covers 256 positions (2048 with AVX-512), or all of a text of up to 4096.
// AVX-512's masked loads read only the bytes a mask selects, so its path takes a text of fewer
// positions than a register in one step; no masked load reaches into the page past the text's
// end unless it needs its bytes, since one that does takes an assist of hundreds of cycles.
//
// A filter can be defeated: a text and a pattern made of the same few bytes give a candidate at
// every position and a long verification at each. The verifier therefore counts what it
// compares, and once that exceeds the text scanned so far it hands the rest of the text to a
// filter on four bytes, and past that to Two-Way, whose time is linear however the input is
// made; a stretch later the text goes back to the first filter, so that a burst of candidates
// costs a stretch, not the rest of the text.
//
// Nothing is read outside the text or the pattern: the last register step is moved back to end
// at the text's end, or, for a text shorter than a register, masked, and texts with fewer
// positions than an SSE2 register are searched a byte at a time where there are no masked loads.
//
// The code, from the top: x86/entry_points.cpp, the entries, which sort the pattern into a
// class by its length (generic/find.hpp) and call the chosen set's search of that class
// (x86/dispatch.cpp chooses); x86/sse2.cpp, avx2.cpp and avx512.cpp, each set's registers
// (sets.hpp) and its searches, instantiated from generic/find.hpp; there the opening
// (generic/opening.hpp), then the plan (all/plan.cpp) and the planned stages
// (generic/scan.hpp), whose steps' candidates are verified in generic/candidates.hpp; and last
// Two-Way (all/two_way.cpp).
#pragma once

#include <cstddef>

// Candidates filtered on the pattern's rarest bytes, a register of positions at a time with
// the widest vector instructions usable here, verified without a call; linear in textLength.
const char* VectorSearch(const char* text, size_t textLength, const char* pattern,
                         size_t patternLength);

// Candidates filtered on the pattern's first and last bytes, 16 positions a step with SSE2.
const char* Sse2Search(const char* text, size_t textLength, const char* pattern,
                       size_t patternLength);

// Two-Way: at most about 2 * textLength byte compares whatever the input; allocates nothing.
const char* TwoWaySearch(const char* text, size_t textLength, const char* pattern,
                         size_t patternLength);

// VectorSearch for one pattern in many texts, or in one text again and again, as when every
// match is counted: the pattern is planned once, here. It keeps pattern's address, not a copy.
class VectorSearcher {
 public:
  VectorSearcher(const char* pattern, size_t patternLength);
  // The empty pattern's, found at every text.
  constexpr VectorSearcher() = default;
  const char* Find(const char* text, size_t textLength) const;

 private:
  // The plan's size, which the searcher's source checks against the plan itself.
  static constexpr size_t kPlanBytes = 10 * sizeof(size_t);
  const char* pattern_ = nullptr;
  size_t patternLength_ = 0;
  // The pattern's plan, made in place by the constructor for a pattern of 2 bytes or more:
  // held as bytes, so that this header needs none of the library's own.
  alignas(size_t) unsigned char plan_[kPlanBytes] = {};
};
