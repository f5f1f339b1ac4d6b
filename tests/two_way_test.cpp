// TwoWaySearch's own edges: where the cut falls and periodic patterns; the contract it shares
// with the other byte-array searches is in byte_search_test.cpp.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/guarded_buffer.hpp"
#include "tests/support/plain_search.hpp"
#include "tests/support/random_inputs.hpp"
#include "vector_search/vector_search.hpp"

namespace {

// Patterns whose cut falls at either end or inside, periodic ones (the branch that remembers
// what matched) and ones that are not.
TEST(TwoWaySearchTest, CutsAndPeriods) {
  struct Row {
    std::string text;
    std::string pattern;
    int64_t expected;
  };
  const Row rows[] = {
      {"aaaaab", "aab", 3},       {"abaabaabb", "aabb", 5},         {"babbbab", "bab", 0},
      {"abababac", "ababac", 2},  {"abcabcabd", "abcabd", 3},       {"aabaabaaab", "aabaaab", 3},
      {"zyxzyxzyw", "zyxzyw", 3}, {"abaababaabaab", "abaabaab", 5}, {"aaaaaaaaaa", "aaaa", 0},
      {"aaabaaab", "aaaa", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text '" + row.text + "' pattern '" + row.pattern + "'");
    EXPECT_EQ(OffsetIn(TwoWaySearch(row.text.data(), row.text.size(), row.pattern.data(),
                                    row.pattern.size()),
                       row.text.data()),
              row.expected);
  }
}

// Texts and patterns built from repetitions of a short random word with a few bytes changed,
// which makes periodic patterns and long partial matches common, and plain random ones from
// two or three letters; both end right before an inaccessible page.
TEST(TwoWaySearchTest, AgreesWithAPlainSearchOnRepetitiveTexts) {
  RandomInputs random(20261223);
  GuardedBuffer textPage;
  GuardedBuffer patternPage;
  const std::string alphabets[] = {"ab", "abc", "\x80\x01\xff"};
  for (const std::string& alphabet : alphabets) {
    for (int32_t round = 0; round < 6000; ++round) {
      const std::string word = random.Text(alphabet, 1 + random.Below(5));
      std::string text;
      const int32_t textLength = random.Below(400);
      while (static_cast<int32_t>(text.size()) < textLength) text += word;
      text.resize(static_cast<size_t>(textLength));
      for (int32_t changes = random.Below(4); changes > 0 && !text.empty(); --changes) {
        text[static_cast<size_t>(random.Below(textLength))] = random.ByteOf(alphabet);
      }
      std::string pattern;
      if (round % 3 == 0 || text.empty()) {
        pattern = random.Text(alphabet, random.Below(12));
      } else {
        const int32_t from = random.Below(textLength);
        pattern = text.substr(static_cast<size_t>(from),
                              static_cast<size_t>(1 + random.Below(textLength - from)));
        if (random.Below(2) == 0) {
          pattern[static_cast<size_t>(random.Below(static_cast<int32_t>(pattern.size())))] =
              random.ByteOf(alphabet);
        }
      }
      SCOPED_TRACE("text '" + text + "' pattern '" + pattern + "'");
      const char* placedText = textPage.PlaceAtEnd(text.data(), text.size());
      const char* placedPattern = patternPage.PlaceAtEnd(pattern.data(), pattern.size());
      ASSERT_EQ(OffsetIn(TwoWaySearch(placedText, text.size(), placedPattern, pattern.size()),
                         placedText),
                PlainSearch(text, pattern));
    }
  }
}

}  // namespace
