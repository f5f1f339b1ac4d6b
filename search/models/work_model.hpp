// What each search's algorithm reads on a given input, step by step, in the plainest terms and
// sharing nothing with the routines: one read per text byte, word or pair the algorithm looks
// at, one per pattern byte it compares, and the steps where it leaves its hot path. The work
// test holds each routine's traced reads to these counts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace work_model {

struct Work {
  int64_t found = -1;     // offset of the occurrence found, -1 for none
  int64_t textReads = 0;  // of a byte, or of the word or pair that a scan takes at once
  int64_t patternReads = 0;
  int64_t slowSteps = 0;  // candidates, or windows whose last byte matched
  int64_t windows = 0;    // Boyer-Moore's windows examined; 0 for the scans
};

inline uint8_t ByteOf(char c) { return static_cast<uint8_t>(c); }

// Compares the pattern from its second character on against the text at candidate, as finstr
// and InStringL do: the pattern character first, so that its terminator ends the match before
// the text is read. Counts the reads; whether it matched.
inline bool MatchesFromSecond(const std::string& text, size_t candidate, const std::string& pattern,
                              Work& work) {
  for (size_t k = 1;; ++k) {
    ++work.patternReads;
    if (k == pattern.size()) return true;
    ++work.textReads;
    if (text[candidate + k] != pattern[k]) return false;
  }
}

// finstr from start: a byte scan for the first character, read once, and each candidate
// verified; a failed candidate resumes the scan at the byte after it.
inline Work FinstrWork(const std::string& text, const std::string& pattern, size_t start) {
  Work work;
  ++work.patternReads;
  for (size_t p = start;; ++p) {
    ++work.textReads;
    if (text[p] == pattern[0]) {
      ++work.slowSteps;
      if (MatchesFromSecond(text, p, pattern, work)) {
        work.found = static_cast<int64_t>(p);
        return work;
      }
    } else if (text[p] == '\0') {
      return work;
    }
  }
}

// InStringL: one read per four bytes from the text's first byte, with no alignment step; a word
// holding the first character or the terminator is resolved from the word already read, in
// address order, and the first character found there is a candidate; a failed candidate
// resumes the scan with the word that begins at the byte after it.
inline Work InStringLWork(const std::string& text, const std::string& pattern) {
  constexpr size_t kWord = 4;
  const std::string padded = text + std::string(kWord, '\0');  // a word past the terminator
  Work work;
  ++work.patternReads;
  for (size_t p = 0;;) {
    ++work.textReads;
    size_t i = 0;
    while (i < kWord && padded[p + i] != pattern[0] && padded[p + i] != '\0') ++i;
    if (i == kWord) {
      p += kWord;
      continue;
    }
    if (padded[p + i] == '\0') return work;
    const size_t candidate = p + i;
    ++work.slowSteps;
    if (MatchesFromSecond(padded, candidate, pattern, work)) {
      work.found = static_cast<int64_t>(candidate);
      return work;
    }
    p = candidate + 1;
  }
}

// InstrCi's verification in modes 0 and 1: the pattern byte first, then the text byte, both
// folded as the pair's second byte is; the text's terminator fails the candidate.
inline bool InstrCiMatchesByteByByte(const std::string& text, size_t at, const std::string& pattern,
                                     uint8_t fold, Work& work) {
  for (size_t k = 1;; ++k) {
    ++work.patternReads;
    if (k == pattern.size()) return true;
    ++work.textReads;
    if ((ByteOf(text[at + k]) | fold) != (ByteOf(pattern[k]) | fold) || text[at + k] == '\0') {
      return false;
    }
  }
}

// InstrCi's verification in the other modes: text and pattern byte side by side, exactly, up to
// the first difference or the pattern's terminator, which ends a match whatever the text holds.
// Each pattern byte is compared and tested for the terminator: read twice, unless the compiler
// keeps it.
inline bool InstrCiMatchesExactly(const std::string& text, size_t at, const std::string& pattern,
                                  Work& work) {
  for (size_t k = 1;; ++k) {
    ++work.textReads;
    work.patternReads += 2;
    if (k == pattern.size()) return true;
    if (text[at + k] != pattern[k]) return false;
  }
}

// InstrCi from offset, a pattern of two characters or more: both first pattern characters
// tested for the terminator and then read as one pair; the first text byte tested for the
// terminator; then one read of a text pair per position, its first byte folded in every mode
// but 0 and its second in mode 1 only. A pair that matches is a candidate, verified from the
// second character. The scan ends where a pair's second byte is the terminator.
inline Work InstrCiWork(const std::string& text, const std::string& pattern, int32_t mode,
                        size_t offset) {
  const uint8_t firstFold = mode == 0 ? 0 : 0x20;
  const uint8_t fold = mode == 1 ? 0x20 : 0;
  Work work;
  work.patternReads += 3;
  ++work.textReads;
  if (text[offset] == '\0') return work;
  for (size_t at = offset;; ++at) {
    ++work.textReads;
    if ((ByteOf(text[at]) | firstFold) == (ByteOf(pattern[0]) | firstFold) &&
        (ByteOf(text[at + 1]) | fold) == (ByteOf(pattern[1]) | fold)) {
      ++work.slowSteps;
      const bool matched = mode == 0 || mode == 1
                               ? InstrCiMatchesByteByByte(text, at, pattern, fold, work)
                               : InstrCiMatchesExactly(text, at, pattern, work);
      if (matched) {
        work.found = static_cast<int64_t>(at);
        return work;
      }
    }
    if (text[at + 1] == '\0') return work;
  }
}

// Boyer-Moore with the bad-character rule from start, m >= 2: the table from the pattern's
// first m - 1 bytes and its last byte read once; each window compared from its last byte
// backwards and moved on by the larger of 1 and the distance of the mismatched byte's
// rightmost place among the first m - 1 bytes to the last position, less m - 1 - j for a
// mismatch at j; m for a byte not there.
inline Work BoyerMooreWork(const std::string& text, const std::string& pattern, int64_t start) {
  const int64_t n = static_cast<int64_t>(text.size());
  const int64_t m = static_cast<int64_t>(pattern.size());
  int64_t shift[256];
  std::fill(std::begin(shift), std::end(shift), m);
  for (int64_t i = 0; i < m - 1; ++i) shift[ByteOf(pattern[static_cast<size_t>(i)])] = m - 1 - i;
  Work work;
  work.patternReads += m;
  for (int64_t s = start; s <= n - m;) {
    ++work.windows;
    int64_t j = m - 1;
    ++work.textReads;
    if (text[static_cast<size_t>(s + j)] == pattern[static_cast<size_t>(j)]) {
      ++work.slowSteps;
      for (--j; j >= 0; --j) {
        ++work.textReads;
        ++work.patternReads;
        if (text[static_cast<size_t>(s + j)] != pattern[static_cast<size_t>(j)]) break;
      }
      if (j < 0) {
        work.found = s;
        return work;
      }
    }
    s += std::max<int64_t>(1, shift[ByteOf(text[static_cast<size_t>(s + j)])] - (m - 1 - j));
  }
  return work;
}

}  // namespace work_model
