// finstr against a plain search. Input: the start byte, then the text, a 0, the pattern, a 0,
// and up to three bytes left in storage after the text's terminator.
#include <cstddef>
#include <cstdint>
#include <string>

#include "search/search.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "tests/support/plain_search.hpp"

namespace {

// finstr's answer: the plain search's, with 0 for none.
int32_t Reference(const std::string& text, const std::string& pattern, size_t start) {
  const int64_t at = PlainSearch(text, pattern, start);
  return at < 0 ? 0 : static_cast<int32_t>(at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  const uint8_t startByte = input.Byte();
  const fuzz::PlacedSearch search = fuzz::ReadSearch(input);
  const size_t start = startByte % (search.text.size() + 1);

  const int32_t got = finstr(static_cast<int32_t>(start), search.placedText, search.placedPattern);
  const int32_t expected = Reference(search.text, search.pattern, start);
  if (got != expected) {
    fuzz::Disagree("finstr",
                   "finstr(" + std::to_string(start) + ", " + fuzz::Spelled(search.text) + ", " +
                       fuzz::Spelled(search.pattern) + ") with " + fuzz::Spelled(search.tail) +
                       " after the terminator",
                   got, expected);
  }
  return 0;
}
