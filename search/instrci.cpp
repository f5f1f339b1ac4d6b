// PLACEHOLDER: replaced by the real routine.
#include "search/search.hpp"
int32_t InstrCiOffset = 0;
const char* InstrCi(int32_t start, const char* text, const char* pattern, int32_t mode) {
  if (start) InstrCiOffset = start - 1;
  const char m = mode == 0 ? 0 : 0x20;
  for (int32_t p = InstrCiOffset; text[p]; ++p) { int k = 0; while (pattern[k] && text[p + k] && (text[p + k] | m) == (pattern[k] | m)) ++k; if (!pattern[k]) { InstrCiOffset = p + 1; return text + p; } }
  return nullptr;
}
