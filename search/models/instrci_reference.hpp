// InstrCi's answer in the plainest terms, for the tests, the fuzzer and the instruction counter
// to check it against: every offset tried, every byte compared as the mode says, nothing shared
// with the routine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Whether a text byte and a pattern byte are equal under the mode: mode 0 compares exactly,
// mode 1 folds every byte and any other mode only the pattern's first, folding being bit 0x20
// set on both sides.
inline bool SameUnderMode(unsigned char textByte, unsigned char patternByte, int32_t mode,
                          bool firstByte) {
  const bool folds = mode == 1 || (mode != 0 && firstByte);
  return folds ? (textByte | 0x20) == (patternByte | 0x20) : textByte == patternByte;
}

// Offset of the leftmost occurrence of pattern in text at or after from, or -1 when there is
// none. An empty pattern is found at from while from lies within the text or at its end.
inline int64_t InstrCiReference(std::string_view text, std::string_view pattern, int32_t mode,
                                size_t from) {
  for (size_t at = from; at <= text.size() && pattern.size() <= text.size() - at; ++at) {
    size_t k = 0;
    while (k < pattern.size() &&
           SameUnderMode(static_cast<unsigned char>(text[at + k]),
                         static_cast<unsigned char>(pattern[k]), mode, k == 0)) {
      ++k;
    }
    if (k == pattern.size()) return static_cast<int64_t>(at);
  }
  return -1;
}
