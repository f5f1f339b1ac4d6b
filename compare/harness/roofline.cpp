/*
 * Picks the register width for the plain read once and sends each call to that copy, and finds a
 * byte value missing from a text in one pass over it.
 */
#include "compare/harness/roofline.hpp"

#include <array>

#include "compare/harness/roofline_read.hpp"
#include "platform/processor.hpp"

namespace compare {
namespace {

using Read = unsigned char (*)(const char* text, size_t length, uint64_t times);

// The widest registers in use, as for the vector search: SEARCHBENCH_ISA caps both.
Read ChosenRead() {
  switch (platform::VectorIsaInUse()) {
    case platform::VectorIsa::kAvx512:
      return ReadAvx512;
    case platform::VectorIsa::kAvx2:
      return ReadAvx2;
    case platform::VectorIsa::kSse2:
      break;
  }
  return ReadSse2;
}

}  // namespace

unsigned char ReadEveryByte(const char* text, size_t length, uint64_t times) {
  // Chosen on the first call and kept, so later calls pay only for a call through a pointer.
  static const Read read = ChosenRead();
  return read(text, length, times == 0 ? 1 : times);
}

int AbsentByte(const char* text, size_t length) {
  std::array<bool, 256> present = {};
  // Without the cast, a byte above 127 could be a negative index where char is signed.
  for (size_t i = 0; i < length; ++i) present[static_cast<unsigned char>(text[i])] = true;
  for (int byte = 0; byte < 256; ++byte) {
    // The lowest absent value wins; an empty text gives 0.
    if (!present[static_cast<size_t>(byte)]) return byte;
  }
  return -1;
}

}  // namespace compare
