// Sse2Search against a plain search over byte arrays, zeros included. Input: the pattern
// length, one byte, that many pattern bytes (fewer when the input ends first), then the text,
// all of the rest. Both arrays end right before an inaccessible page.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compare/sse2_search.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "tests/support/plain_search.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GuardedBuffer textPage;
  static GuardedBuffer patternPage;
  fuzz::FuzzInput input(data, size);
  const std::string pattern = input.Bytes(input.Byte());
  const std::string text = input.Bytes(fuzz::kMaxText);

  const char* placedText = fuzz::PlaceBytes(textPage, text);
  const char* found =
      Sse2Search(placedText, text.size(), fuzz::PlaceBytes(patternPage, pattern), pattern.size());
  const long long got = found == nullptr ? -1 : found - placedText;
  const long long expected = PlainSearch(text, pattern);
  if (got != expected) {
    fuzz::Disagree("Sse2Search",
                   "Sse2Search(" + fuzz::Spelled(text) + ", " + std::to_string(text.size()) + ", " +
                       fuzz::Spelled(pattern) + ", " + std::to_string(pattern.size()) + ")",
                   got, expected);
  }
  return 0;
}
