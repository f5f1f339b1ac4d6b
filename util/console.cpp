// Console and text utilities of the report: lengths, decimal text, output and the key wait.
#include "util/console.hpp"

#include <cstdint>
#include <utility>  // std::swap

#include "platform/platform.hpp"
#include "util/attributes.hpp"
#include "util/word.hpp"

namespace {

constexpr uint32_t kUnitBytes = word::kBytes;
constexpr uint32_t kPassBytes = 4 * kUnitBytes;

using word::BytesToBlockEnd;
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

uint32_t StringLengthByte(const char* text) {
  for (uint32_t offset = 0;; offset += 4) {
    if (text[offset] == 0) return offset;
    if (text[offset + 1] == 0) return offset + 1;
    if (text[offset + 2] == 0) return offset + 2;
    if (text[offset + 3] == 0) return offset + 3;
  }
}

SEARCHBENCH_READS_PAST_TERMINATOR uint32_t StringLengthWord(const char* text) {
  for (uint32_t offset = 0;; offset += kPassBytes) {
    if (BytesToBlockEnd(text + offset) < kPassBytes) [[unlikely]] {
      // A unit that straddles the block end may reach an unmapped page when the text ends
      // before it; its bytes up to the end are tested singly first, and if none ends the text,
      // the text itself continues into the next page, so the whole unit is readable. A single
      // test per pass, not one per unit, keeps this off the common path, taken once a block.
      for (uint32_t unit = 0; unit < kPassBytes; unit += kUnitBytes) {
        const char* at = text + offset + unit;
        const uintptr_t bytesBeforeEnd = BytesToBlockEnd(at);
        if (bytesBeforeEnd < kUnitBytes) {
          for (uint32_t i = 0; i < bytesBeforeEnd; ++i) {
            if (at[i] == 0) return offset + unit + i;
          }
        }
        const uint32_t marks = ZeroByteMarks(word::Load(at));
        if (marks != 0) return offset + unit + FirstZeroByteIndex(marks);
      }
      continue;
    }
    uint32_t marks = ZeroByteMarks(word::Load(text + offset));
    if (marks != 0) return offset + FirstZeroByteIndex(marks);
    marks = ZeroByteMarks(word::Load(text + offset + 4));
    if (marks != 0) return offset + 4 + FirstZeroByteIndex(marks);
    marks = ZeroByteMarks(word::Load(text + offset + 8));
    if (marks != 0) return offset + 8 + FirstZeroByteIndex(marks);
    marks = ZeroByteMarks(word::Load(text + offset + 12));
    if (marks != 0) return offset + 12 + FirstZeroByteIndex(marks);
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

uint32_t ConsoleWrite(const char* text) {
  return platform::WriteStandardOutput(text, StringLengthWord(text));
}

int32_t WaitForKey() {
  // Construction discards what was typed before the wait, so only a later key ends it.
  platform::ConsoleInput input;
  if (!input.IsInteractive()) return input.ReadByte();
  do {
    platform::SleepMilliseconds(1);
  } while (!input.KeyWaiting());
  return input.ReadKey();
}
