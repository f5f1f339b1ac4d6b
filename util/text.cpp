// The report's text utilities: lengths and decimal text.
#include "util/text.hpp"

#include <cstdint>
#include <utility>  // std::swap

#include "util/attributes.hpp"
#include "util/steps.hpp"
#include "util/word.hpp"

namespace {

// Bytes tested per loop pass of StringLengthByte, and words of StringLengthWord.
constexpr int32_t kByteSteps = 4;
constexpr int32_t kPassUnits = 4;

using word::ZeroByteMarks;

// Index of the first zero byte of a unit whose marks are non-zero: no mark in the low half
// means byte 2 or 3; then the lower byte of the remaining pair unless its bit 7 is clear.
constexpr uint32_t FirstZeroByteIndex(uint32_t marks) {
  uint32_t index = 0;
  if ((marks & 0x8080u) == 0) {
    marks >>= 16;
    index = 2;
  }
  return index + (((marks >> 7) & 1u) ^ 1u);
}

// Written as numbers, so the byte at the lowest address comes last; in the second, the 0x01
// bytes above the zero byte are marked too.
static_assert(FirstZeroByteIndex(ZeroByteMarks(0x41424300u)) == 0);
static_assert(FirstZeroByteIndex(ZeroByteMarks(0x01010041u)) == 1);
static_assert(FirstZeroByteIndex(ZeroByteMarks(0x8000FF80u)) == 2);
static_assert(FirstZeroByteIndex(ZeroByteMarks(0x00017F01u)) == 3);

// floor(m * 0xCCCCCCCD / 2^35) = floor(m / 10) for every 32-bit m: 0xCCCCCCCD = (2^35 + 2) / 10,
// so the product exceeds m / 10 by m / (5 * 2^35) < 1/40, while the fraction of m / 10 is at
// most 9/10: the excess never reaches the next integer.
constexpr uint32_t DivideByTen(uint32_t m) {
  const uint64_t product = static_cast<uint64_t>(m) * 0xCCCCCCCDu;
  return static_cast<uint32_t>(product >> 32) >> 3;
}

static_assert(DivideByTen(0xFFFFFFFFu) == 429496729u && DivideByTen(2147483649u) == 214748364u);

}  // namespace

// The steps share one exit, which would have GCC branch forward from step to step; marking the
// path that goes on keeps the pass straight-line, with its one loop branch.
uint32_t StringLengthByte(const char* text) {
  for (uint32_t offset = 0;; offset += kByteSteps) {
    if (steps::Unrolled<kByteSteps>([&](int32_t i) SEARCHBENCH_FORCE_INLINE {
          if (text[offset + i] != 0) [[likely]] {
            return false;
          }
          offset += i;
          return true;
        })) {
      return offset;
    }
  }
}

// Units are read kPassUnits at a time while the last of them lies wholly within the 4096-byte
// block, one at a time past that limit, where one may straddle into the next block.
SEARCHBENCH_READS_PAST_TERMINATOR uint32_t StringLengthWord(const char* text) {
  const char* unit = text;
  uint32_t marks;
  const auto endsText = [&](uint32_t value) SEARCHBENCH_FORCE_INLINE {
    marks = ZeroByteMarks(value);
    return marks != 0;
  };
  uintptr_t lastWord = word::LastWholeWord(unit);
  for (;;) {
    const uintptr_t lastPass = lastWord - (kPassUnits - 1) * word::kBytes;
    while (reinterpret_cast<uintptr_t>(unit) <= lastPass) {
      if (steps::Unrolled<kPassUnits>([&](int32_t) SEARCHBENCH_FORCE_INLINE {
            if (endsText(word::Load(unit))) return true;
            unit += word::kBytes;
            return false;
          })) {
        return static_cast<uint32_t>(unit - text) + FirstZeroByteIndex(marks);
      }
    }
    if (endsText(word::LoadWithinBlocks(unit, lastWord))) {
      return static_cast<uint32_t>(unit - text) + FirstZeroByteIndex(marks);
    }
    unit += word::kBytes;
  }
}

void SignedToDecimal(int32_t value, char* buffer) {
  char* digits = buffer;
  // Negating in unsigned arithmetic gives -2147483648 its magnitude, which int32_t lacks.
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *digits++ = '-';
    magnitude = 0u - magnitude;
  }
  // Least significant first, since that is the order the division yields them.
  char* end = digits;
  do {
    const uint32_t quotient = DivideByTen(magnitude);
    *end++ = static_cast<char>('0' + (magnitude - 10 * quotient));
    magnitude = quotient;
  } while (magnitude != 0);
  *end = '\0';
  for (char *low = digits, *high = end - 1; low < high; ++low, --high) std::swap(*low, *high);
}
