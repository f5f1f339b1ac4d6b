#include "vector_search/sse2_search.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/guarded_buffer.hpp"
#include "tests/support/plain_search.hpp"
#include "tests/support/random_inputs.hpp"

namespace {

using std::string_literals::operator""s;

int64_t Search(const std::string& text, const std::string& pattern) {
  const char* found = Sse2Search(text.data(), text.size(), pattern.data(), pattern.size());
  return found == nullptr ? -1 : found - text.data();
}

// 16-byte steps: a text of 16 + m - 1 bytes is exactly one step, one byte less is none, and
// the rest after the whole steps goes through one step moved back to the text's end.
TEST(Sse2SearchTest, Searches) {
  struct Row {
    std::string text;
    std::string pattern;
    int64_t expected;
  };
  const std::string x15(15, 'x');
  const std::string x16(16, 'x');
  const Row rows[] = {
      {"", "", 0},
      {"abc", "", 0},
      {"", "a", -1},
      {"ab", "abc", -1},
      {"abc", "abc", 0},
      {"xxabxab", "ab", 2},
      {"xxxa", "a", 3},
      // First and last bytes agree while a middle one does not; then the real one.
      {"axcaxbabc", "abc", 6},
      {"a\0b\0c"s, "\0c"s, 3},
      {"\x80\xff\x80\xfe"s, "\x80\xfe"s, 2},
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
      // Fewer positions than a step, though the text is long.
      {x16 + "xxxab", x16 + "xab", 2},
      {x16 + "abcd", x16 + "abce", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text '" + row.text + "' pattern '" + row.pattern + "'");
    EXPECT_EQ(Search(row.text, row.pattern), row.expected);
  }
}

// Text and pattern end right before an inaccessible page, so a load past either end faults.
// Text lengths run over several steps and their remainders; patterns up to 40 bytes make the
// second load's offset larger than a step.
TEST(Sse2SearchTest, AgreesWithAPlainSearchAndStaysInsideItsText) {
  RandomInputs random(20261222);
  GuardedBuffer textPage;
  GuardedBuffer patternPage;
  for (const Alphabet& alphabet : kAlphabets) {
    SCOPED_TRACE(alphabet.name);
    for (int32_t round = 0; round < 4000; ++round) {
      auto [text, pattern, cut] = random.Case(alphabet.bytes, round % 97, round % 2 == 0, 41);
      // A cut pattern with its last byte changed is a near miss, often absent: the search then
      // runs to the text's end.
      if (cut && random.Below(3) == 0) pattern.back() = random.ByteOf(alphabet.bytes);
      SCOPED_TRACE("text '" + text + "' pattern '" + pattern + "'");
      const char* placedText = textPage.PlaceAtEnd(text.data(), text.size());
      const char* placedPattern = patternPage.PlaceAtEnd(pattern.data(), pattern.size());
      const char* found = Sse2Search(placedText, text.size(), placedPattern, pattern.size());
      ASSERT_EQ(found == nullptr ? -1 : found - placedText, PlainSearch(text, pattern));
    }
  }
}

}  // namespace
