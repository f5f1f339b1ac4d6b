// StringLengthByte against a plain count. Input: the text, a 0, and up to three bytes left in
// storage after its terminator.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_input.hpp"
#include "util/console.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GuardedBuffer page;
  fuzz::FuzzInput input(data, size);
  const std::string text = input.Text();
  const std::string tail = input.Bytes(3);

  const uint32_t got = StringLengthByte(fuzz::PlaceText(page, text, tail));
  if (got != text.size()) {
    fuzz::Disagree("StringLengthByte",
                   "StringLengthByte(" + fuzz::Spelled(text) + ") with " + fuzz::Spelled(tail) +
                       " after the terminator",
                   got, static_cast<long long>(text.size()));
  }
  return 0;
}
