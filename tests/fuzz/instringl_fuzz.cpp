// InStringL against a plain search. Input: the text, a 0, the pattern, a 0, and up to three
// bytes left in storage after the text's terminator, where the word reads may see them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "search/search.hpp"
#include "tests/fuzz/fuzz_input.hpp"

namespace {

// Offset of the leftmost occurrence, -1 for none; an empty pattern is found at offset 0.
long long Reference(const std::string& text, const std::string& pattern) {
  for (size_t at = 0; at + pattern.size() <= text.size(); ++at) {
    if (text.compare(at, pattern.size(), pattern) == 0) return static_cast<long long>(at);
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  const fuzz::PlacedSearch search = fuzz::ReadSearch(input);

  const char* found = InStringL(search.placedText, search.placedPattern);
  const long long got = found == nullptr ? -1 : found - search.placedText;
  const long long expected = Reference(search.text, search.pattern);
  if (got != expected) {
    fuzz::Disagree("InStringL (as an offset, -1 for null)",
                   "InStringL(" + fuzz::Spelled(search.text) + ", " +
                       fuzz::Spelled(search.pattern) + ") with " + fuzz::Spelled(search.tail) +
                       " after the terminator",
                   got, expected);
  }
  return 0;
}
