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
  static GuardedBuffer textPage;
  static GuardedBuffer patternPage;
  fuzz::FuzzInput input(data, size);
  const uint8_t startByte = input.Byte();
  const std::string text = input.Text();
  const std::string pattern = input.Text();
  const std::string tail = input.Bytes(3);
  const size_t start = startByte % (text.size() + 1);

  const int32_t got = finstr(static_cast<int32_t>(start), fuzz::PlaceText(textPage, text, tail),
                             fuzz::PlaceText(patternPage, pattern));
  const int32_t expected = Reference(text, pattern, start);
  if (got != expected) {
    fuzz::Disagree("finstr",
                   "finstr(" + std::to_string(start) + ", " + fuzz::Spelled(text) + ", " +
                       fuzz::Spelled(pattern) + ") with " + fuzz::Spelled(tail) +
                       " after the terminator",
                   got, expected);
  }
  return 0;
}
