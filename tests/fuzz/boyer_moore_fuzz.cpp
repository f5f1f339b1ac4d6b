// BoyerMooreSearch against a plain search over byte arrays, zeros included. Input: the start
// byte (255 for the largest start), the pattern length as a signed byte, that many pattern
// bytes (fewer when the input ends first), then the text, all of the rest.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "search/search.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "tests/support/plain_search.hpp"

namespace {

int32_t Reference(const std::string& text, int32_t start, const std::string& pattern,
                  int32_t patternLength) {
  if (patternLength < 2) return -2;
  return static_cast<int32_t>(PlainSearch(text, pattern, static_cast<size_t>(start)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GuardedBuffer textPage;
  static GuardedBuffer patternPage;
  fuzz::FuzzInput input(data, size);
  const uint8_t startByte = input.Byte();
  const int32_t start = startByte == 0xFF ? std::numeric_limits<int32_t>::max() : startByte;
  int32_t patternLength = static_cast<int8_t>(input.Byte());
  const std::string pattern = input.Bytes(patternLength > 0 ? patternLength : 0);
  if (patternLength > 0) patternLength = static_cast<int32_t>(pattern.size());
  const std::string text = input.Bytes(fuzz::kMaxText);

  const int32_t got =
      BoyerMooreSearch(start, fuzz::PlaceBytes(textPage, text), static_cast<int32_t>(text.size()),
                       fuzz::PlaceBytes(patternPage, pattern), patternLength);
  const int32_t expected = Reference(text, start, pattern, patternLength);
  if (got != expected) {
    fuzz::Disagree("BoyerMooreSearch",
                   "BoyerMooreSearch(" + std::to_string(start) + ", " + fuzz::Spelled(text) + ", " +
                       std::to_string(text.size()) + ", " + fuzz::Spelled(pattern) + ", " +
                       std::to_string(patternLength) + ")",
                   got, expected);
  }
  return 0;
}
