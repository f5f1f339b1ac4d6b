// PLACEHOLDER: replaced by the real routine.
#include "search/search.hpp"
const char* InStringL(const char* text, const char* pattern) {
  for (const char* p = text; *p; ++p) { int k = 0; while (pattern[k] && p[k] == pattern[k]) ++k; if (!pattern[k]) return p; }
  return nullptr;
}
