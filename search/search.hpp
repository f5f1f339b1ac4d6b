// The substring-search routines under test. Each only reads its text and pattern; none
// calls a library function. Texts are zero-terminated unless a length is given.
#pragma once

#include <cstdint>

// Offset from text[0] of the leftmost occurrence of pattern at or after start, or 0 when
// there is none (also for one at offset 0). Precondition: 0 <= start <= strlen(text).
int32_t finstr(int32_t start, const char* text, const char* pattern);

// Address of the leftmost occurrence of pattern in text, or null.
const char* InStringL(const char* text, const char* pattern);

// Where InstrCi's last occurrence began, plus 1, and where a call with start 0 goes on.
extern int32_t InstrCiOffset;

// Address of the leftmost occurrence of pattern at or after offset start - 1 (start 0: at or
// after InstrCiOffset), or null. Mode 1 compares every byte with bit 0x20 set, so bytes that
// differ only in that bit match ("x[y" finds "X{Y"); mode 0 is exact; others fold the first.
const char* InstrCi(int32_t start, const char* text, const char* pattern, int32_t mode);

// Offset from text[0] of the leftmost occurrence of pattern[0, patternLength) in
// text[0, textLength) at or after start; -1 when there is none, -2 when patternLength < 2.
// A textLength below patternLength, negative included, gives -1 without reading the text; a
// negative start searches from text[0]. Bytes compare exactly and 0 is an ordinary byte.
// Builds its shift table anew in local storage on every call; keeps no state between calls.
// Precondition: both lengths lie within their arrays.
int32_t BoyerMooreSearch(int32_t start, const char* text, int32_t textLength, const char* pattern,
                         int32_t patternLength);
