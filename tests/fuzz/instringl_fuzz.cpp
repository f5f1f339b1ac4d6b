// InStringL against a plain search. Input: the text, a 0, the pattern, a 0, and up to three
// bytes left in storage after the text's terminator, where the word reads may see them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "search/search.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "tests/support/plain_search.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  const fuzz::PlacedSearch search = fuzz::ReadSearch(input);

  const char* found = InStringL(search.placedText, search.placedPattern);
  const long long got = found == nullptr ? -1 : found - search.placedText;
  const long long expected = PlainSearch(search.text, search.pattern);
  if (got != expected) {
    fuzz::Disagree("InStringL (as an offset, -1 for null)",
                   "InStringL(" + fuzz::Spelled(search.text) + ", " +
                       fuzz::Spelled(search.pattern) + ") with " + fuzz::Spelled(search.tail) +
                       " after the terminator",
                   got, expected);
  }
  return 0;
}
