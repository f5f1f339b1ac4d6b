// The text and console utilities: both length routines at every alignment, across and right before
// a page end; decimal text; writes that a pipe takes in pieces; the key wait without a terminal.
#include "platform/console.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "tests/support/guarded_buffer.hpp"
#include "tests/support/redirected_io.hpp"
#include "util/text.hpp"

namespace {

using redirected_io::InputKind;
using redirected_io::RedirectedInput;
using redirected_io::WriteThroughPipe;
using redirected_io::Written;

struct LengthRoutine {
  const char* name;
  uint32_t (*measure)(const char*);
};

constexpr LengthRoutine kLengthRoutines[] = {
    {"StringLengthByte", StringLengthByte},
    {"StringLengthWord", StringLengthWord},
};

// Text bytes repeat one of these four-byte patterns: the bytes next to the zero byte's
// neighbours in the word test's arithmetic (0x01 borrows, 0x80 and 0xFF have bit 7 set).
constexpr const char* kTextPatterns[] = {
    "\x01\x01\x01\x01", "\x7F\x7F\x7F\x7F", "\x80\x80\x80\x80",
    "\xFF\xFF\xFF\xFF", "\x01\x7F\x80\xFF", "\xFF\x80\x7F\x01",
};

// What follows the terminator: a 0x01 is marked by the borrow of the zero byte below it.
constexpr char kTrailers[] = {'\x01', '\x80'};

TEST(StringLength, ExactAtEveryAlignmentWhateverTheBytesAroundTheTerminator) {
  alignas(4) char storage[48];
  for (const LengthRoutine& routine : kLengthRoutines) {
    for (uint32_t alignment = 0; alignment < 4; ++alignment) {
      for (uint32_t length = 0; length <= 20; ++length) {
        for (const char* pattern : kTextPatterns) {
          for (const char trailer : kTrailers) {
            // Zeros before the text catch a routine that rounds its start down.
            std::memset(storage, 0, alignment);
            char* text = storage + alignment;
            for (uint32_t i = 0; i < length; ++i) text[i] = pattern[i % 4];
            text[length] = '\0';
            std::memset(text + length + 1, trailer, sizeof storage - alignment - length - 1);
            EXPECT_EQ(routine.measure(text), length)
                << routine.name << " alignment " << alignment << " pattern byte 0x" << std::hex
                << (pattern[0] & 0xFF) << " trailer 0x" << (trailer & 0xFF);
          }
        }
      }
    }
  }
}

TEST(StringLength, ExactForTextsThatCrossPageBlocks) {
  constexpr size_t kBlock = 4096;
  std::vector<char> memory(5 * kBlock, '\x01');
  const size_t misalignment = reinterpret_cast<uintptr_t>(memory.data()) % kBlock;
  char* storage = memory.data() + (kBlock - misalignment) % kBlock;
  std::vector<uint32_t> lengths;
  for (uint32_t length = 0; length <= 40; ++length) lengths.push_back(length);
  for (uint32_t length : {4095u, 4096u, 4097u, 8191u, 8192u, 8193u}) lengths.push_back(length);
  for (const LengthRoutine& routine : kLengthRoutines) {
    for (size_t start = kBlock - 20; start <= kBlock + 3; ++start) {
      for (const uint32_t length : lengths) {
        storage[start + length] = '\0';
        EXPECT_EQ(routine.measure(storage + start), length)
            << routine.name << " starting " << kBlock - start << " bytes before a block end";
        storage[start + length] = '\x01';
      }
    }
  }
}

// A fault here ends the test program, which fails the test.
TEST(StringLength, TextEndingRightBeforeAnUnmappedPageIsMeasuredWithoutAFault) {
  GuardedBuffer guard;
  for (const LengthRoutine& routine : kLengthRoutines) {
    for (uint32_t length = 0; length <= 40; ++length) {
      // With 0 to 3 readable bytes after the terminator, the text starts at every alignment
      // and the terminator sits at every place in its word.
      for (uint32_t readableAfter = 0; readableAfter <= 3; ++readableAfter) {
        std::string bytes(length, '\x80');
        bytes += '\0';
        bytes.append(readableAfter, '\x01');
        const char* text = guard.PlaceAtEnd(bytes.data(), bytes.size());
        EXPECT_EQ(routine.measure(text), length)
            << routine.name << " with " << readableAfter << " readable bytes after the terminator";
      }
    }
  }
}

struct DecimalCase {
  int32_t value;
  const char* text;
};

constexpr DecimalCase kDecimalCases[] = {
    {0, "0"},
    {7, "7"},
    {9, "9"},
    {10, "10"},
    {100, "100"},
    {-1, "-1"},
    {-5, "-5"},
    {-10, "-10"},
    {999999999, "999999999"},
    {1000000000, "1000000000"},
    {1234567890, "1234567890"},
    {2147483647, "2147483647"},
    {-2147483647, "-2147483647"},
    {-2147483647 - 1, "-2147483648"},
};

TEST(SignedToDecimal, WritesTheTextAndItsTerminatorAndNothingElse) {
  constexpr char kUntouched = 'Z';
  constexpr size_t kMargin = 4;
  for (const DecimalCase& c : kDecimalCases) {
    char storage[kMargin + 20];
    std::memset(storage, kUntouched, sizeof storage);
    SignedToDecimal(c.value, storage + kMargin);
    const size_t written = std::strlen(c.text) + 1;
    EXPECT_EQ(std::string(storage + kMargin, written), std::string(c.text, written)) << c.value;
    for (size_t i = 0; i < sizeof storage; ++i) {
      if (i >= kMargin && i < kMargin + written) continue;
      EXPECT_EQ(storage[i], kUntouched) << c.value << " wrote byte " << i - kMargin;
    }
  }
}

// Sampled across the whole 32-bit range, with every power of ten and its neighbours, where a
// quotient that is off by one would show as a wrong or missing digit.
TEST(SignedToDecimal, AgreesWithTheStandardLibraryAcrossTheRange) {
  std::vector<int32_t> values;
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 9973) {
    values.push_back(static_cast<int32_t>(static_cast<uint32_t>(bits)));
  }
  for (int64_t power = 1; power <= 1000000000; power *= 10) {
    for (const int64_t v : {power - 1, power, power + 1}) {
      values.push_back(static_cast<int32_t>(v));
      values.push_back(static_cast<int32_t>(-v));
    }
  }
  char buffer[20];
  for (const int32_t value : values) {
    SignedToDecimal(value, buffer);
    ASSERT_EQ(std::string(buffer), std::to_string(value));
  }
}

TEST(ConsoleWrite, EveryByteArrivesUnchangedAndIsCounted) {
  // The longest is many times a pipe's buffer, so it goes out in many pieces.
  constexpr uint32_t kLengths[] = {0, 1, 255, (1u << 20) + 3};
  for (const uint32_t length : kLengths) {
    // Every byte value but the terminator, carriage return and line feed among them; three
    // spare bytes after the terminator, as the word-wide length needs.
    std::vector<char> text(length + 4, '\0');
    for (uint32_t i = 0; i < length; ++i) text[i] = static_cast<char>(1 + i % 251);
    const Written written = WriteThroughPipe(text.data());
    EXPECT_EQ(written.count, length);
    EXPECT_EQ(written.bytes.size(), length);
    EXPECT_TRUE(written.bytes == std::string(text.data(), length)) << "length " << length;
  }
}

#if !defined(_WIN32)
// A message to standard error must not be cut short where the report would not be.
TEST(ConsoleWrite, BothOutputsWaitForRoomWhenNonBlocking) {
  constexpr uint32_t kLength = 1u << 20;  // many times a pipe's buffer
  std::vector<char> text(kLength + 4, 'x');
  text[kLength] = '\0';
  const struct {
    const char* name;
    int descriptor;
    uint32_t (*write)(const char*, uint32_t);
  } kOutputs[] = {
      {"standard output", STDOUT_FILENO,
       [](const char* bytes, uint32_t) { return ConsoleWrite(bytes); }},
      {"standard error", STDERR_FILENO,
       [](const char* bytes, uint32_t length) {
         platform::WriteStandardError(bytes, length);
         return length;
       }},
  };
  for (const auto& output : kOutputs) {
    SCOPED_TRACE(output.name);
    const Written written = redirected_io::WriteThroughPipeAt(
        output.descriptor, [&] { return output.write(text.data(), kLength); },
        /*nonBlocking=*/true);
    EXPECT_EQ(written.count, kLength);
    EXPECT_EQ(written.bytes.size(), kLength);
  }
}
#endif

struct NonInteractiveCase {
  const char* name;
  InputKind kind;
  std::string content;
  int32_t key;
  std::string left;  // what a later read of standard input still gets
};

const NonInteractiveCase kNonInteractiveCases[] = {
    {"pipe", InputKind::kPipe, "qz", 'q', "z"},
    {"empty pipe", InputKind::kPipe, "", -1, ""},
    {"file with a high byte", InputKind::kFile, "\xFF\n", 0xFF, "\n"},
    {"empty file", InputKind::kFile, "", -1, ""},
    {"null device", InputKind::kNullDevice, "", -1, ""},
    {"closed", InputKind::kClosed, "", -1, ""},
};

TEST(WaitForKey, WithoutATerminalReadsOneByteAndEndsAtEndOfInput) {
  for (const NonInteractiveCase& c : kNonInteractiveCases) {
    SCOPED_TRACE(c.name);
    RedirectedInput input(c.kind, c.content);
    EXPECT_EQ(WaitForKey(), c.key);
    EXPECT_EQ(input.ReadRest(), c.left);
  }
}

}  // namespace
