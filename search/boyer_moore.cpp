// PLACEHOLDER: replaced by the real routine.
#include "search/search.hpp"
int32_t BoyerMooreSearch(int32_t start, const char* text, int32_t n, const char* pattern, int32_t m) {
  if (m < 2) return -2;
  for (int32_t s = start; s <= n - m; ++s) { int k = 0; while (k < m && text[s + k] == pattern[k]) ++k; if (k == m) return s; }
  return -1;
}
