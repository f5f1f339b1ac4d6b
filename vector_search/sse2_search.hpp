// The vectorised search the project's routines are compared against: candidates filtered on
// the pattern's first and last bytes, 16 positions per step, then verified with a compare.
#pragma once

#include <cstddef>

// Address of the leftmost occurrence of pattern[0, patternLength) in text[0, textLength), or
// null; an empty pattern is found at text. Bytes compare exactly, 0 included. Reads nothing
// outside the two arrays.
const char* Sse2Search(const char* text, size_t textLength, const char* pattern,
                       size_t patternLength);
