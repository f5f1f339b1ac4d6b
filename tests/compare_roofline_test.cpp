// The roofline's read: it reads every byte of its text and none outside it, in every instruction
// set and at every length.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compare/harness/roofline_read.hpp"
#include "platform/processor.hpp"
#include "tests/support/guarded_buffer.hpp"

namespace {

struct ReadOfSet {
  platform::VectorIsa isa;
  unsigned char (*read)(const char*, size_t, uint64_t);
};
constexpr ReadOfSet kReads[] = {{platform::VectorIsa::kSse2, compare::ReadSse2},
                                {platform::VectorIsa::kAvx2, compare::ReadAvx2},
                                {platform::VectorIsa::kAvx512, compare::ReadAvx512}};

// A text of zero bytes with one byte set: a read that skips it, or reads a byte outside the
// text, says so. The text lies right before a guard page and right after one in turn, at every
// length to past four registers of the widest set and across a step's every remainder.
TEST(CompareRooflineTest, TheReadReadsEveryByteAndNoOther) {
  constexpr size_t kPages = 4;
  GuardedBuffer buffer(kPages);
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= 600; ++length) lengths.push_back(length);
  for (const size_t length : {size_t{4095}, size_t{4096}, size_t{9000}, kPages * 4096}) {
    lengths.push_back(length);
  }
  for (const ReadOfSet& set : kReads) {
    if (!platform::IsaUsable(set.isa)) {
      std::printf("this machine has no %s: its read is not checked\n",
                  platform::IsaName(set.isa));
      continue;
    }
    for (const size_t length : lengths) {
      std::string text(length, '\0');
      for (const bool atEnd : {false, true}) {
        EXPECT_EQ(set.read(buffer.Place(text.data(), length, atEnd), length, 2), 0)
            << platform::IsaName(set.isa) << ", " << length << " zero bytes";
        // Every place of a short text; a few of each register's lanes of a long one.
        for (size_t at = 0; at < length; at += length <= 600 ? 1 : 61) {
          text[at] = static_cast<char>(0x80 >> (at % 8));
          const char* placed = buffer.Place(text.data(), length, atEnd);
          ASSERT_EQ(set.read(placed, length, 1), 0x80 >> (at % 8))
              << platform::IsaName(set.isa) << ", " << length << " bytes, byte " << at
              << (atEnd ? " before" : " after") << " the guard page";
          text[at] = '\0';
        }
      }
    }
  }
}

}  // namespace
