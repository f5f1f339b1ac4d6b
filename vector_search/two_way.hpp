// A search whose time is linear in the text's length whatever the text and the pattern: the
// vector search hands its text over to it where its filter stops paying.
#pragma once

#include <cstddef>

// Address of the leftmost occurrence of pattern[0, patternLength) in text[0, textLength), or
// null; an empty pattern is found at text. Bytes compare exactly, as unsigned values. At most
// about 2 * textLength byte compares, reads nothing outside the two arrays, allocates nothing.
const char* TwoWaySearch(const char* text, size_t textLength, const char* pattern,
                         size_t patternLength);
