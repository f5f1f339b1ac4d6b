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

// Offset of the byte after the first one of InstrCi's last occurrence (its 1-based position),
// where start 0 resumes. Shared by every call: InstrCi is not reentrant.
extern int32_t InstrCiOffset;

// Address of the leftmost occurrence of pattern at or after offset start - 1, or at or after
// InstrCiOffset when start is 0; null when there is none.
// Mode 0 compares exactly, mode 1 ignores bit 0x20 in every byte, other modes in the first only.
// Sets InstrCiOffset to start - 1 on entry (start != 0), and to q + 1 on an occurrence at q.
// A one-byte pattern is found where that byte first occurs, folded as a first byte is.
// An empty pattern is found where the search begins; a resume past the terminator finds nothing.
// Precondition: 0 <= start <= strlen(text) + 1; with start 0, InstrCiOffset <= strlen(text) + 1.
const char* InstrCi(int32_t start, const char* text, const char* pattern, int32_t mode);

// Offset from text[0] of the leftmost occurrence of pattern[0, patternLength) in
// text[0, textLength) at or after start; -1 when there is none, -2 when patternLength < 2.
// A textLength below patternLength, negative included, gives -1 without reading the text.
// Bytes compare exactly and 0 is an ordinary byte.
// Builds its shift table anew in local storage on every call; keeps no state between calls.
// Precondition: start >= 0, and both lengths lie within their arrays.
int32_t BoyerMooreSearch(int32_t start, const char* text, int32_t textLength, const char* pattern,
                         int32_t patternLength);
