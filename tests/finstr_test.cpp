#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/corpus.hpp"
#include "search/search.hpp"
#include "tests/support/guarded_buffer.hpp"
#include "tests/support/plain_search.hpp"
#include "tests/support/random_inputs.hpp"

namespace {

constexpr int32_t kNone = 0;

int32_t Length(const std::string& text) { return static_cast<int32_t>(text.size()); }

// finstr's answer: the plain search's, with 0 for none.
int32_t ReferenceSearch(int32_t start, const std::string& text, const std::string& pattern) {
  const int64_t at = PlainSearch(text, pattern, static_cast<size_t>(start));
  return at < 0 ? kNone : static_cast<int32_t>(at);
}

// Text and pattern each end right before an inaccessible page, so any read past either
// terminator faults.
class GuardedSearch {
 public:
  int32_t Run(int32_t start, const std::string& text, const std::string& pattern) {
    return finstr(start, textBuffer_.PlaceTextAtEnd(text.c_str()),
                  patternBuffer_.PlaceTextAtEnd(pattern.c_str()));
  }

 private:
  GuardedBuffer textBuffer_;
  GuardedBuffer patternBuffer_;
};

TEST(FinstrTest, BenchmarkCalls) {
  struct Row {
    const char* pattern;
    int32_t start;
    int32_t expected;
  };
  const Row rows[] = {
      // The 59 earlier "w"s are candidates that fail at the second character.
      {corpus::kShortPattern, 0, corpus::kWingsOffset},
      {corpus::kShortPattern, corpus::kWingsOffset, corpus::kWingsOffset},
      {corpus::kShortPattern, corpus::kWingsOffset + 1, kNone},
      // Runs the eight-step verification loop to its eighth pass.
      {corpus::kLongPattern61, 0, corpus::kLongPattern61Offset},
      {corpus::kLongPattern39, 0, corpus::kWingsOffset},
      {corpus::kCapitalShortPattern, 0, kNone},  // case matters
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    EXPECT_EQ(finstr(row.start, corpus::kHaystack, row.pattern), row.expected);
  }
}

TEST(FinstrTest, EdgeCases) {
  struct Row {
    const char* text;
    const char* pattern;
    int32_t start;
    int32_t expected;
  };
  const Row rows[] = {
      {"wings", "wings", 0, 0},  // the same value as no occurrence
      {"", "a", 0, kNone},
      {"abc", "c", 3, kNone},  // start at the terminator
      {"wing", "wings", 0, kNone},
      {"xxwin", "wings", 0, kNone},  // ends with a proper prefix
      {"xwwings", "wings", 0, 2},    // a failed candidate right before the occurrence
      {"aaab", "aab", 0, 1},         // the occurrence overlaps the failed candidate
      {"abcabc", "c", 0, 2},
      {"abcabc", "c", 3, 5},
      {"\x7f\x80\xff\xfe", "\xff\xfe", 0, 2},  // bytes of 0x80 and above are ordinary
      {"\x7f\x80", "\xff", 0, kNone},
      // Failures at the last step of the first verification pass, the first of the second,
      // and late in the second.
      {"a1234567xa12345678", "a12345678", 0, 9},
      {"a12345678xa123456789", "a123456789", 0, 10},
      {"a12345678abcdefxa12345678abcdefg", "a12345678abcdefg", 0, 16},
      // Stops late in the first sixteen-byte scan pass and in the second.
      {"aaaaaaaaaaaaaaab", "ab", 0, 14},
      {"0123456789abcdefghij", "j", 0, 19},
      {"0123456789abcdefghij", "f", 0, 15},
      {"0123456789abcdef", "z", 0, kNone},
      // An empty pattern is found where the search begins.
      {"abc", "", 0, 0},
      {"abc", "", 2, 2},
      {"", "", 0, 0},
  };
  GuardedSearch search;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " / " + row.pattern);
    EXPECT_EQ(search.Run(row.start, row.text, row.pattern), row.expected);
  }
}

TEST(FinstrTest, CountsFromTheTextNotFromTheStart) {
  GuardedSearch search;
  const std::string text = "xyzabcxy";
  for (int32_t start = 0; start <= Length(text); ++start) {
    SCOPED_TRACE(start);
    EXPECT_EQ(search.Run(start, text, "abc"), start <= 3 ? 3 : kNone);
  }
}

// Every text of up to 8 bytes over "ab", from every start, so that every stop falls on every
// step of the scan and the terminator sits right before the guard page.
TEST(FinstrTest, AgreesWithReferenceOnEveryShortText) {
  GuardedSearch search;
  const char* const patterns[] = {"a", "b", "ab", "ba", "aab", "abab", "bbbb", "aaaaaaaaa"};
  for (int32_t length = 0; length <= 8; ++length) {
    for (uint32_t bits = 0; bits < (1u << length); ++bits) {
      std::string text;
      for (int32_t i = 0; i < length; ++i) text += (bits >> i & 1) ? 'b' : 'a';
      for (const char* pattern : patterns) {
        for (int32_t start = 0; start <= length; ++start) {
          ASSERT_EQ(search.Run(start, text, pattern), ReferenceSearch(start, text, pattern))
              << text << " / " << pattern << " from " << start;
        }
      }
    }
  }
}

TEST(FinstrTest, AgreesWithReferenceOnRandomTexts) {
  RandomInputs random(20240611);
  GuardedSearch search;
  for (const Alphabet& alphabet : ZeroFreeAlphabets()) {
    SCOPED_TRACE(alphabet.name);
    for (int32_t round = 0; round < 1500; ++round) {
      // Half the patterns are pieces of the text, sometimes with the last byte changed, so that
      // long candidates are common and fail late; the rest are up to six bytes.
      auto [text, pattern, cut] = random.Case(alphabet.bytes, random.Below(41), round % 2 == 0, 7);
      if (cut && round % 4 == 0) pattern.back() = random.ByteOf(alphabet.bytes);
      for (int32_t start = 0; start <= Length(text); ++start) {
        ASSERT_EQ(search.Run(start, text, pattern), ReferenceSearch(start, text, pattern))
            << "round " << round << " from " << start;
      }
    }
  }
}

}  // namespace
