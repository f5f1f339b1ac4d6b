// The comparison's fastest reference: candidates filtered on the pattern's two rarest bytes,
// 32 positions per register with AVX2 and 16 with SSE2, verified without a call, and a
// linear-time search for the rest of a text where the filter stops paying.
#pragma once

#include <cstddef>

// Address of the leftmost occurrence of pattern[0, patternLength) in text[0, textLength), or
// null; an empty pattern is found at text. Bytes compare exactly, 0 included. Reads nothing
// outside the two arrays, and its time is linear in textLength whatever the input.
const char* VectorSearch(const char* text, size_t textLength, const char* pattern,
                         size_t patternLength);
