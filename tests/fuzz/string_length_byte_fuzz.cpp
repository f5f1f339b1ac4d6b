// StringLengthByte against a plain count, on texts that end right before a guard page.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_input.hpp"
#include "util/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLength("StringLengthByte", StringLengthByte, data, size);
  return 0;
}
