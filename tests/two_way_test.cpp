// TwoWaySearch's own edges: where the cut falls and periodic patterns; the contract it shares
// with the other byte-array searches is in byte_search_test.cpp.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/placed_inputs.hpp"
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
// two or three letters.
TEST(TwoWaySearchTest, AgreesWithAPlainSearchOnRepetitiveTexts) {
  const auto draw = [](RandomInputs& random, const std::string& alphabet, int32_t round) {
    const std::string word = random.Text(alphabet, 1 + random.Below(5));
    SearchCase drawn{"", "", false};
    std::string& text = drawn.text;
    const int32_t textLength = random.Below(400);
    while (static_cast<int32_t>(text.size()) < textLength) text += word;
    text.resize(static_cast<size_t>(textLength));
    for (int32_t changes = random.Below(4); changes > 0 && !text.empty(); --changes) {
      text[static_cast<size_t>(random.Below(textLength))] = random.ByteOf(alphabet);
    }
    std::string& pattern = drawn.pattern;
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
    return std::optional<SearchCase>(drawn);
  };
  CheckPlacedInputs(
      20261223, {{"ab", "ab"}, {"abc", "abc"}, {"high bytes", "\x80\x01\xff"}}, 6000, draw,
      [](const char* text, const char* pattern, const SearchCase& drawn, int64_t expected) {
        EXPECT_EQ(
            OffsetIn(TwoWaySearch(text, drawn.text.size(), pattern, drawn.pattern.size()), text),
            expected);
      });
}

}  // namespace
