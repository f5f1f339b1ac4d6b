// Boyer-Moore search with the bad-character rule alone: windows are compared from the
// pattern's last byte backwards and moved on by a shift looked up for the mismatched byte.
#include <cstdint>

#include "search/search.hpp"
#include "search/shift_table.hpp"

namespace {

using boyer_moore::kByteValues;

// Lines the rightmost occurrence of the mismatched byte up under it; where that occurrence
// lies right of the mismatch, or for an absent byte (entry m: just past it), at least 1.
int32_t ShiftAfterMismatch(const int32_t (&shift)[kByteValues], char textByte, int32_t m,
                           int32_t j) {
  const int32_t aligned = shift[static_cast<uint8_t>(textByte)] - (m - 1 - j);
  return aligned > 1 ? aligned : 1;
}

}  // namespace

int32_t BoyerMooreSearch(int32_t start, const char* text, int32_t textLength, const char* pattern,
                         int32_t patternLength) {
  const int32_t m = patternLength;
  if (m < 2) return -2;
  // Before n - m is formed: for n near INT32_MIN it would overflow into a huge last window.
  // No window fits, so neither the text nor the pattern is read.
  if (textLength < m) return -1;

  // Local and rebuilt on every call: the table belongs to this pattern only.
  int32_t shift[kByteValues];
  boyer_moore::BuildShiftTable(shift, pattern, m);

  const int32_t lastWindow = textLength - m;
  const char lastByte = pattern[m - 1];
  for (int32_t s = start; s <= lastWindow;) {
    // Most windows end here: one byte compared, one entry looked up.
    const char windowLast = text[s + m - 1];
    if (windowLast != lastByte) {
      s += shift[static_cast<uint8_t>(windowLast)];
      continue;
    }
    int32_t j = m - 2;
    while (j >= 0 && text[s + j] == pattern[j]) --j;
    if (j < 0) return s;
    s += ShiftAfterMismatch(shift, text[s + j], m, j);
  }
  return -1;
}
