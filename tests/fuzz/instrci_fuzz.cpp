// InstrCi against a plain search, over a call with a start position and the calls with start 0
// that resume behind it. Input: the start byte, the mode byte, the number of resumed calls,
// then the text, a 0, the pattern, a 0, and up to three bytes left after the terminator.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "search/search.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "search/models/instrci_reference.hpp"

namespace {

// Modes 0 and 1 and a spread of the values that act as mode 2, among them ones whose low byte
// is 0 or 1, which a routine that looked at the low byte only would take for modes 0 and 1.
constexpr int32_t kModes[] = {0, 1, 2, 3, -1, 256, 257, std::numeric_limits<int32_t>::min()};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  const uint8_t startByte = input.Byte();
  const int32_t mode = kModes[input.Byte() % (sizeof kModes / sizeof kModes[0])];
  const int resumedCalls = input.Byte() % 4;
  const fuzz::PlacedSearch search = fuzz::ReadSearch(input);

  // The first call sets the offset itself (start 1 to n + 1), whatever earlier inputs left.
  int32_t start = 1 + static_cast<int32_t>(startByte % (search.text.size() + 1));
  int32_t offset = start - 1;
  for (int call = 0; call <= resumedCalls; ++call, start = 0) {
    const char* found = InstrCi(start, search.placedText, search.placedPattern, mode);
    const long long got = found == nullptr ? -1 : found - search.placedText;
    const long long expected =
        InstrCiReference(search.text, search.pattern, mode, static_cast<size_t>(offset));
    if (expected >= 0) offset = static_cast<int32_t>(expected) + 1;
    const auto description = [&] {
      return "call " + std::to_string(call + 1) + ", InstrCi(" + std::to_string(start) + ", " +
             fuzz::Spelled(search.text) + ", " + fuzz::Spelled(search.pattern) + ", " +
             std::to_string(mode) + ") with " + fuzz::Spelled(search.tail) +
             " after the terminator";
    };
    if (got != expected) {
      fuzz::Disagree("InstrCi (as an offset, -1 for null)", description(), got, expected);
    }
    if (InstrCiOffset != offset) {
      fuzz::Disagree("InstrCiOffset after the call", description(), InstrCiOffset, offset);
    }
  }
  return 0;
}
