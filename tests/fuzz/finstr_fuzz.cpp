// finstr against a plain search. Input: the start byte, then the text, a 0, the pattern, a 0,
// and up to three bytes left in storage after the text's terminator.
#include <cstddef>
#include <cstdint>
#include <string>

#include "search/search.hpp"
#include "tests/fuzz/fuzz_input.hpp"

namespace {

// finstr's answer: the leftmost occurrence at or after start; 0 for none; start for an empty
// pattern.
int32_t Reference(const std::string& text, const std::string& pattern, size_t start) {
  if (pattern.empty()) return static_cast<int32_t>(start);
  for (size_t at = start; at + pattern.size() <= text.size(); ++at) {
    if (text.compare(at, pattern.size(), pattern) == 0) return static_cast<int32_t>(at);
  }
  return 0;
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
