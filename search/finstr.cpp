// PLACEHOLDER: replaced by the real routine.
#include "search/search.hpp"
int32_t finstr(int32_t start, const char* text, const char* pattern) {
  for (int32_t p = start; text[p]; ++p) { int k = 0; while (pattern[k] && text[p + k] == pattern[k]) ++k; if (!pattern[k]) return p; }
  return 0;
}
