// Sse2Search against the C library's memmem over byte arrays, zeros included, each right before
// an inaccessible page (fuzz::CheckByteSearch says how the input is read).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_input.hpp"
#include "vector_search/vector_search.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckByteSearch("Sse2Search", Sse2Search, data, size);
  return 0;
}
