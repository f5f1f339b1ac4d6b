// The substring-search routines under test. Each only reads its text and pattern; none
// calls a library function. Texts are zero-terminated unless a length is given.
#pragma once

#include <cstdint>

// Offset from text[0] of the leftmost occurrence of pattern at or after start, or 0 when
// there is none (an occurrence at offset 0 also gives 0). An empty pattern is found at start.
// Precondition: 0 <= start <= strlen(text).
int32_t finstr(int32_t start, const char* text, const char* pattern);

// Address of the leftmost occurrence of pattern in text, or null. An empty pattern is found
// at text. Reads whole words, never into the page after the one that holds the terminator.
const char* InStringL(const char* text, const char* pattern);

// 1-based position after the first character of InstrCi's last occurrence; start 0 resumes
// there. Shared by every call: InstrCi is not reentrant.
extern int32_t InstrCiOffset;

// Address of the leftmost occurrence of pattern at or after offset start - 1 (start >= 1), or
// at or after InstrCiOffset (start 0), or null. Mode 0 is exact, mode 1 ignores bit 0x20 in
// every byte, any other mode ignores it in the first byte only. Sets InstrCiOffset to start - 1
// on entry (start != 0) and to the occurrence's offset + 1 when one is found.
// A one-byte pattern is found where that byte first occurs under the mode's folding; an
// empty pattern is found where the search begins, and a search resumed past the terminator
// finds nothing.
// Precondition: 0 <= start <= strlen(text) + 1; with start 0, InstrCiOffset <= strlen(text).
const char* InstrCi(int32_t start, const char* text, const char* pattern, int32_t mode);

// Offset from text[0] of the leftmost occurrence of pattern[0, patternLength) in
// text[0, textLength) at or after start; -1 when there is none, -2 when patternLength < 2.
// Bytes compare exactly and 0 is an ordinary byte.
// Precondition: start >= 0, and both lengths lie within their arrays.
int32_t BoyerMooreSearch(int32_t start, const char* text, int32_t textLength,
                         const char* pattern, int32_t patternLength);
