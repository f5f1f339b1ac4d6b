// Boyer-Moore search with the bad-character rule alone: windows are compared from the
// pattern's last byte backwards and moved on by a shift looked up for the mismatched byte.
#include <cstdint>

#include "search/search.hpp"
#include "search/shift_table.hpp"

namespace {

using boyer_moore::kByteValues;

// A byte as the table's index, 0 to 255. Full width, so that GCC does not extend it again
// between the compare with the pattern's last byte and the table load.
uint32_t ByteAt(const char* p) { return static_cast<uint8_t>(*p); }

// A shift as the step of a pointer-wide offset. Every shift is 1 to m, so zero extension gives
// its value, and an entry is loaded without the sign extension that AMD's family 26 charges a
// cycle for on the chain from one window's byte through its entry to the next window.
uint32_t Step(int32_t shift) { return static_cast<uint32_t>(shift); }

// Lines the rightmost occurrence of the mismatched byte up under it; where that occurrence
// lies right of the mismatch, or for an absent byte (entry m: just past it), at least 1.
uint32_t ShiftAfterMismatch(const int32_t (&shift)[kByteValues], char textByte, int32_t m,
                            intptr_t j) {
  const int32_t aligned = shift[static_cast<uint8_t>(textByte)] - (m - 1 - static_cast<int32_t>(j));
  return Step(aligned > 1 ? aligned : 1);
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

  // Offsets are pointer-wide, so no window widens its index again. They cannot overflow: a
  // shift is at most m and is taken only from s <= n - m, so s never passes n.
  const intptr_t lastWindow = textLength - m;
  const char* const windowEnds = text + (m - 1);  // windowEnds + s: window s's last byte
  const uint32_t lastByte = ByteAt(pattern + m - 1);
  // No window begins before the text, so an earlier start finds what start 0 finds.
  intptr_t s = start < 0 ? 0 : start;
  while (s <= lastWindow) {
    uint32_t windowLast = ByteAt(windowEnds + s);
    // A byte absent from the pattern shifts by the constant m, so the next window's load waits
    // on the branch, which is predicted, not on this table load. Written as a loop of its own,
    // since both compilers fold "entry == m ? m : entry" back into a shift by the entry. The
    // entry is tested first, which spares GCC a second induction variable (6% on "wings");
    // marked as expected, it gets GCC a layout that runs the long patterns 7% faster. The mark
    // is __builtin_expect, not [[likely]] as elsewhere: that attribute marks a statement, not a
    // condition, and put on the loop's body it gets GCC another layout.
    while (__builtin_expect(shift[windowLast] == m && windowLast != lastByte, 1)) {
      s += m;
      if (s > lastWindow) return -1;
      windowLast = ByteAt(windowEnds + s);
    }
    if (windowLast != lastByte) {
      s += Step(shift[windowLast]);
      continue;
    }
    const char* const window = text + s;
    intptr_t j = m - 2;
    while (j >= 0 && window[j] == pattern[j]) --j;
    if (j < 0) return static_cast<int32_t>(s);
    s += ShiftAfterMismatch(shift, window[j], m, j);
  }
  return -1;
}
