// The search the routines are checked against: the standard library's, exact bytes with zeros
// as ordinary bytes, sharing nothing with the routines under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Offset of the leftmost occurrence of pattern in text at or after start, or -1 when there is
// none. An empty pattern is found at start while start lies within the text or at its end.
inline int64_t PlainSearch(std::string_view text, std::string_view pattern, size_t start = 0) {
  const size_t at = text.find(pattern, start);
  return at == std::string_view::npos ? -1 : static_cast<int64_t>(at);
}

// A search's address as PlainSearch gives it: its offset in text, or -1 for null.
inline int64_t OffsetIn(const char* found, const char* text) {
  return found == nullptr ? -1 : static_cast<int64_t>(found - text);
}
