// Sse2Search's own edges, its 16-byte steps; the contract it shares with the other byte-array
// searches is in byte_search_test.cpp.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/plain_search.hpp"
#include "vector_search/vector_search.hpp"

namespace {

// A text of 16 + m - 1 bytes is exactly one step, one byte less is none, and the rest after the
// whole steps goes through one step moved back to the text's end.
TEST(Sse2SearchTest, StepsAndTheTailMovedBack) {
  struct Row {
    std::string text;
    std::string pattern;
    int64_t expected;
  };
  const std::string x15(15, 'x');
  const std::string x16(16, 'x');
  const Row rows[] = {
      // The first occurrence of several in one step, and across steps.
      {x15 + "abab" + x16, "ab", 15},
      {x16 + "ab" + x16 + "ab", "ab", 16},
      // Right at the end of a text that is exactly one step, or one step and one position.
      {x15 + "abc", "abc", 15},
      {x16 + "abc", "abc", 16},
      {x16 + x16 + "q", "q", 32},
      // The last step moved back over positions already seen.
      {x16 + "xbcdefgh" + "abc", "abc", 24},
      {x16 + x16 + "ab", "xab", 31},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text '" + row.text + "' pattern '" + row.pattern + "'");
    EXPECT_EQ(OffsetIn(Sse2Search(row.text.data(), row.text.size(), row.pattern.data(),
                                  row.pattern.size()),
                       row.text.data()),
              row.expected);
  }
}

}  // namespace
