#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/corpus.hpp"
#include "search/search.hpp"
#include "search/shift_table.hpp"
#include "tests/support/guarded_buffer.hpp"
#include "tests/support/placed_inputs.hpp"
#include "tests/support/plain_search.hpp"
#include "tests/support/random_inputs.hpp"

namespace {

using std::string_literals::operator""s;

constexpr int32_t kNotFound = -1;
constexpr int32_t kPatternTooShort = -2;

int32_t Length(const std::string& bytes) { return static_cast<int32_t>(bytes.size()); }

// The leftmost occurrence of pattern[0, m) in text[0, n) at or after start.
int32_t ReferenceSearch(int32_t start, const std::string& text, int32_t n,
                        const std::string& pattern, int32_t m) {
  if (m < 2) return kPatternTooShort;
  return static_cast<int32_t>(PlainSearch(
      std::string_view(text).substr(0, static_cast<size_t>(n)),
      std::string_view(pattern).substr(0, static_cast<size_t>(m)), static_cast<size_t>(start)));
}

TEST(BoyerMooreSearchTest, BenchmarkCalls) {
  struct Row {
    const char* pattern;
    int32_t m;
    int32_t expected;
  };
  const Row rows[] = {
      {corpus::kShortPattern, 5, corpus::kWingsOffset},
      {corpus::kLongPattern61, 61, corpus::kLongPattern61Offset},
      {corpus::kLongPattern39, 39, corpus::kWingsOffset},
      {corpus::kCapitalShortPattern, 5, kNotFound},  // case matters
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    EXPECT_EQ(BoyerMooreSearch(0, corpus::kHaystack, corpus::kHaystackLength, row.pattern, row.m),
              row.expected);
  }
}

// The shift per byte value: absent bytes shift by m, the pattern's last byte counts only where
// it also occurs earlier, and a repeated byte takes its rightmost place.
TEST(BoyerMooreSearchTest, ShiftTable) {
  struct Row {
    const char* pattern;
    int32_t m;  // also the entry of every byte value not listed
    std::vector<std::pair<char, int32_t>> entries;
  };
  const Row rows[] = {
      {"wings", 5, {{'w', 4}, {'i', 3}, {'n', 2}, {'g', 1}}},
      {"aab", 3, {{'a', 1}}},
      {"abab", 4, {{'a', 1}, {'b', 2}}},
      {"\xFF\0", 2, {{'\xFF', 1}}},  // bytes index the table unsigned
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    int32_t shift[boyer_moore::kByteValues];
    boyer_moore::BuildShiftTable(shift, row.pattern, row.m);
    for (int32_t c = 0; c < boyer_moore::kByteValues; ++c) {
      int32_t expected = row.m;
      for (const auto& [byte, entry] : row.entries) {
        if (static_cast<uint8_t>(byte) == c) expected = entry;
      }
      EXPECT_EQ(shift[c], expected) << "byte " << c;
    }
  }
}

// No window fits, so the text is not read: it starts on an inaccessible page. n - m must not
// overflow either, as it would for n near INT32_MIN and wrap into a window far off.
TEST(BoyerMooreSearchTest, TextShorterThanThePatternReadsNoText) {
  GuardedBuffer page;
  const char* unreadable = page.PlaceAtEnd("", 0);
  struct Row {
    int32_t n;
    const char* pattern;
    int32_t m;
  };
  const Row rows[] = {
      {INT32_MIN, "ab", 2}, {INT32_MIN + 1, "ab", 2}, {-1, "ab", 2},           {0, "ab", 2},
      {1, "ab", 2},         {4, "wings", 5},          {INT32_MIN, "wings", 5},
  };
  for (const Row& row : rows) {
    for (const int32_t start : {0, 1, INT32_MAX}) {
      EXPECT_EQ(BoyerMooreSearch(start, unreadable, row.n, row.pattern, row.m), kNotFound)
          << "n " << row.n << " pattern " << row.pattern << " start " << start;
    }
  }
}

// No window starts before the text: a negative start searches from its first byte, and
// nothing before it is read. The text follows an inaccessible page, so a read before it faults;
// the far starts would otherwise put a window a gigabyte before it.
TEST(BoyerMooreSearchTest, NegativeStartSearchesFromTheFirstByte) {
  GuardedBuffer page;
  struct Row {
    std::string text;
    std::string pattern;
    int32_t expected;
  };
  const Row rows[] = {
      // A match in the first window, and one that a window reaching before the text would
      // compare right up to its first byte.
      {"bcabc", "bc", 0},           {"xabyaab", "aab", 4},
      {"aaab", "aab", 1},           {"abcabc", "x", kPatternTooShort},
      {"ab", "abc", kNotFound},     {"abab", "ba", 1},
      {"wings and fly", "fly", 10}, {"abcd", "dx", kNotFound},
  };
  for (const Row& row : rows) {
    const char* text = page.PlaceAtStart(row.text.data(), row.text.size());
    for (const int32_t start : {-1, -2, -Length(row.pattern), -Length(row.text) - 1, -1000000000,
                                INT32_MIN + 1, INT32_MIN}) {
      EXPECT_EQ(
          BoyerMooreSearch(start, text, Length(row.text), row.pattern.data(), Length(row.pattern)),
          row.expected)
          << "text '" << row.text << "' pattern '" << row.pattern << "' start " << start;
    }
  }
}

// Nothing is read for such a pattern: null arrays would fault otherwise.
TEST(BoyerMooreSearchTest, PatternShorterThanTwoBytesReadsNothing) {
  for (const int32_t m : {1, 0, -1, INT32_MIN}) {
    EXPECT_EQ(BoyerMooreSearch(0, nullptr, 10, nullptr, m), kPatternTooShort) << "m " << m;
  }
  EXPECT_EQ(BoyerMooreSearch(0, "aaa", 3, "a", 1), kPatternTooShort);
}

TEST(BoyerMooreSearchTest, Searches) {
  struct Row {
    std::string text;
    int32_t n;  // -1: the whole text
    std::string pattern;
    int32_t m;  // -1: the whole pattern
    int32_t start;
    int32_t expected;
  };
  const Row rows[] = {
      {"ab", -1, "abc", -1, 0, kNotFound},
      {"abc", -1, "abc", -1, 0, 0},
      // The result counts from the text's first byte, not from start.
      {"abcabc", -1, "bc", -1, 0, 1},
      {"abcabc", -1, "bc", -1, 1, 1},
      {"abcabc", -1, "bc", -1, 2, 4},
      {"abcabc", -1, "bc", -1, 4, 4},
      {"abcabc", -1, "bc", -1, 5, kNotFound},
      {"abcabc", -1, "bc", -1, 6, kNotFound},
      {"abcabc", -1, "bc", -1, 100, kNotFound},
      {"xxabc", -1, "abc", -1, 0, 2},
      // 0 is an ordinary byte.
      {"a\0b\0c"s, -1, "\0c"s, -1, 0, 3},
      {"\0\0\0"s, -1, "\0\0"s, -1, 1, 1},
      // A mismatched byte absent from the pattern moves the window just past it.
      {"xabyaab", -1, "aab", -1, 0, 4},
      {"zbcdabcd", -1, "abcd", -1, 0, 4},
      // A repeated byte shifts by its rightmost place: 'a' in "aab" shifts by 1, not 2.
      {"aaab", -1, "aab", -1, 0, 1},
      // Only the given lengths count, whatever the arrays hold beyond them.
      {"abcab", 4, "cab", -1, 0, kNotFound},
      {"abcab", 5, "cab", -1, 0, 2},
      {"xabcx", -1, "abx", 2, 0, 1},
      {"ab", 0, "ab", -1, 0, kNotFound},
  };
  for (const Row& row : rows) {
    const int32_t n = row.n < 0 ? Length(row.text) : row.n;
    const int32_t m = row.m < 0 ? Length(row.pattern) : row.m;
    SCOPED_TRACE("text '" + row.text + "' n " + std::to_string(n) + " pattern '" + row.pattern +
                 "' m " + std::to_string(m) + " start " + std::to_string(row.start));
    EXPECT_EQ(BoyerMooreSearch(row.start, row.text.data(), n, row.pattern.data(), m), row.expected);
  }
}

// Each call gets a fresh pattern, so a table left over from an earlier call shows up here.
// The text's and the pattern's last given bytes sit right before an inaccessible page, or
// their first right after one, or the given lengths stop short of the arrays, whose further
// bytes must not count.
TEST(BoyerMooreSearchTest, AgreesWithAPlainSearch) {
  struct Drawn {
    std::string text;
    std::string pattern;
    int32_t n;  // the lengths given, at most the arrays'
    int32_t m;
  };
  const auto draw = [](RandomInputs& random, const std::string& alphabet, int32_t round) {
    auto [text, pattern, cut] = random.Case(alphabet, round % 41, round % 2 == 0, 9);
    if (cut && random.Below(3) == 0) pattern.back() = random.ByteOf(alphabet);
    const bool shortLengths = round % 3 == 0;
    const int32_t n = shortLengths ? random.Below(Length(text) + 1) : Length(text);
    const int32_t m = shortLengths ? random.Below(Length(pattern) + 1) : Length(pattern);
    return std::optional<Drawn>({text, pattern, n, m});
  };
  CheckPlacedInputs(
      20240602, {std::begin(kAlphabets), std::end(kAlphabets)}, 1200, draw,
      [](const char* text, const char* pattern, const Drawn& drawn, int64_t) {
        SCOPED_TRACE("n " + std::to_string(drawn.n) + " m " + std::to_string(drawn.m));
        for (int32_t start = 0; start <= drawn.n + 1; ++start) {
          ASSERT_EQ(BoyerMooreSearch(start, text, drawn.n, pattern, drawn.m),
                    ReferenceSearch(start, drawn.text, drawn.n, drawn.pattern, drawn.m))
              << "start " << start;
        }
      });
}

}  // namespace
