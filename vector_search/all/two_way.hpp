// The linear-time search the planned scan hands a text to, declared for the library's own
// code as the public header declares it for users; two_way.cpp includes both, so that the
// compiler holds the two to one signature.
#pragma once

#include <cstddef>

// Two-Way: the leftmost occurrence of pattern[0, patternLength) in text[0, textLength), or
// null; at most about 2 * textLength byte compares whatever the input; allocates nothing.
const char* TwoWaySearch(const char* text, size_t textLength, const char* pattern,
                         size_t patternLength);
