// TwoWaySearch against the C library's memmem over byte arrays, zeros included. Input: the pattern
// length, one byte, that many pattern bytes (fewer when the input ends first), then the text,
// all of the rest. Both arrays end right before an inaccessible page.
#include <string.h>  // memmem, a GNU extension of the C library

#include <cstddef>
#include <cstdint>
#include <string>

#include "compare/two_way.hpp"
#include "tests/fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GuardedBuffer textPage;
  static GuardedBuffer patternPage;
  fuzz::FuzzInput input(data, size);
  const std::string pattern = input.Bytes(input.Byte());
  const std::string text = input.Bytes(fuzz::kMaxText);

  const char* placedText = fuzz::PlaceBytes(textPage, text);
  const char* placedPattern = fuzz::PlaceBytes(patternPage, pattern);
  const char* found = TwoWaySearch(placedText, text.size(), placedPattern, pattern.size());
  const auto* expected =
      static_cast<const char*>(memmem(placedText, text.size(), placedPattern, pattern.size()));
  if (found != expected) {
    fuzz::Disagree("TwoWaySearch",
                   "TwoWaySearch(" + fuzz::Spelled(text) + ", " + std::to_string(text.size()) +
                       ", " + fuzz::Spelled(pattern) + ", " + std::to_string(pattern.size()) + ")",
                   found == nullptr ? -1 : found - placedText,
                   expected == nullptr ? -1 : expected - placedText);
  }
  return 0;
}
