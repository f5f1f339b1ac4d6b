#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/corpus.hpp"
#include "search/search.hpp"
#include "tests/support/guarded_buffer.hpp"
#include "search/models/instrci_reference.hpp"
#include "tests/support/plain_search.hpp"
#include "tests/support/random_inputs.hpp"

namespace {

constexpr int32_t kNotFound = -1;

// The reference's answer in the same terms, kNotFound for none.
int32_t ReferenceFind(const std::string& text, int32_t from, const std::string& pattern,
                      int32_t mode) {
  return static_cast<int32_t>(InstrCiReference(text, pattern, mode, static_cast<size_t>(from)));
}

TEST(InstrCiTest, BenchmarkCallsFindTheClosingSentencesWings) {
  struct Row {
    const char* pattern;
    int32_t mode;
    int32_t offset;
  };
  const Row rows[] = {
      {corpus::kCapitalShortPattern, 1, corpus::kWingsOffset},
      {corpus::kCapitalShortPattern, 2, corpus::kWingsOffset},
      {corpus::kCapitalLongPattern, 1, corpus::kWingsOffset},
      {corpus::kCapitalLongPattern, 2, corpus::kWingsOffset},
      {corpus::kCapitalShortPattern, 0, kNotFound},
      {corpus::kShortPattern, 0, corpus::kWingsOffset},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " mode " + std::to_string(row.mode));
    InstrCiOffset = 77;
    EXPECT_EQ(OffsetIn(InstrCi(1, corpus::kHaystack, row.pattern, row.mode), corpus::kHaystack),
              row.offset);
    EXPECT_EQ(InstrCiOffset, row.offset == kNotFound ? 0 : row.offset + 1);
  }
}

TEST(InstrCiTest, SingleCalls) {
  struct Row {
    const char* text;
    const char* pattern;
    int32_t start;
    int32_t mode;
    int32_t offset;       // kNotFound for null
    int32_t offsetAfter;  // InstrCiOffset afterwards
  };
  const Row rows[] = {
      // Mode 1 folds every byte, other modes fold only the first.
      {"WINGS", "Wings", 1, 1, 0, 1},
      {"WINGS", "Wings", 1, 2, kNotFound, 0},
      {"WINGS", "Wings", 1, 0, kNotFound, 0},
      {"xWiNgs", "wings", 1, 1, 1, 2},
      {"xWiNgs", "wings", 1, 2, kNotFound, 0},
      {"xAb", "ab", 1, 2, 1, 2},
      {"xaB", "Ab", 1, 2, kNotFound, 0},
      {"xaB", "Ab", 1, 3, kNotFound, 0},
      {"xaB", "Ab", 1, -1, kNotFound, 0},
      {"xAb", "ab", 1, -1, 1, 2},
      {"xAB", "ab", 1, 0, kNotFound, 0},
      // The fold is one bit for every byte value, not a letter table.
      {"{X}", "[x]", 1, 1, 0, 1},
      {"{X}", "[x]", 1, 2, kNotFound, 0},
      {"{X}", "[x]", 1, 3, kNotFound, 0},
      {"a\rb", "A-B", 1, 1, 0, 1},
      {"\xC1\xE2\xA3", "\xE1\xC2\x83", 1, 1, 0, 1},
      {"\xC1\xE2\xA3", "\xE1\xE2\xA3", 1, 2, 0, 1},
      // Start is 1-based; the result counts from the text's first byte.
      {"abcabc", "bc", 3, 0, 4, 5},
      {"abcabc", "bc", 5, 0, 4, 5},
      {"abcabc", "bc", 6, 0, kNotFound, 5},
      {"abcabc", "bc", 7, 0, kNotFound, 6},
      // An occurrence that ends with the text, in every mode.
      {"have wings", "wings", 1, 0, 5, 6},
      {"have wings", "wings", 1, 1, 5, 6},
      {"have wings", "wings", 1, 2, 5, 6},
      // The text's terminator never passes for a space, although it folds onto one.
      {"have wings", "wings and", 1, 1, kNotFound, 0},
      {"xa", "a ", 1, 1, kNotFound, 0},
      {"xa", "A ", 1, 2, kNotFound, 0},
      // A failed candidate resumes at the next byte, so overlapping occurrences are found.
      {"aab", "ab", 1, 0, 1, 2},
      {"abababc", "ababc", 1, 1, 2, 3},
      {"abababc", "Ababc", 1, 2, 2, 3},
      {"", "ab", 1, 0, kNotFound, 0},
      {"", "ab", 1, 1, kNotFound, 0},
      {"", "ab", 1, 2, kNotFound, 0},
      {"xab", "abc", 1, 1, kNotFound, 0},
      {"xab", "abc", 1, 2, kNotFound, 0},
      // A one-byte pattern is found where it occurs, folded like a first byte.
      {"xyz", "y", 1, 0, 1, 2},
      {"xYz", "y", 1, 0, kNotFound, 0},
      {"xYz", "y", 1, 1, 1, 2},
      {"xYz", "y", 1, 2, 1, 2},
      {"ab", " ", 1, 1, kNotFound, 0},
      {"abc", "c", 2, 0, 2, 3},
      {"", "a", 1, 1, kNotFound, 0},
      // An empty pattern is found where the search begins, also at the terminator.
      {"abc", "", 1, 1, 0, 1},
      {"abc", "", 3, 0, 2, 3},
      {"abc", "", 4, 2, 3, 4},
      {"", "", 1, 0, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("text '") + row.text + "' pattern '" + row.pattern + "' start " +
                 std::to_string(row.start) + " mode " + std::to_string(row.mode));
    InstrCiOffset = 99;
    EXPECT_EQ(OffsetIn(InstrCi(row.start, row.text, row.pattern, row.mode), row.text), row.offset);
    EXPECT_EQ(InstrCiOffset, row.offsetAfter);
  }
}

// Start 0 goes on one byte after the previous occurrence's first byte, and after a miss
// searches the same stretch again.
TEST(InstrCiTest, SuccessiveCallsWithStartZero) {
  struct Row {
    const char* text;
    const char* pattern;
    int32_t mode;
    std::vector<int32_t> offsets;  // of successive calls: start 1, then start 0
    std::vector<int32_t> offsetsAfter;
  };
  const Row rows[] = {
      {"aaaa", "aa", 0, {0, 1, 2, kNotFound, kNotFound}, {1, 2, 3, 3, 3}},
      {"aAaA", "Aa", 1, {0, 1, 2, kNotFound, kNotFound}, {1, 2, 3, 3, 3}},
      {"abABab", "Ab", 2, {0, 4, kNotFound, kNotFound}, {1, 5, 5, 5}},
      {"aXa", "a", 1, {0, 2, kNotFound, kNotFound}, {1, 3, 3, 3}},
      // The empty pattern is found at every offset up to the terminator, and then nowhere:
      // going on one past the terminator would read beyond the text.
      {"ab", "", 1, {0, 1, 2, kNotFound, kNotFound}, {1, 2, 3, 3, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("text '") + row.text + "' pattern '" + row.pattern + "'");
    for (size_t call = 0; call < row.offsets.size(); ++call) {
      SCOPED_TRACE("call " + std::to_string(call));
      const int32_t start = call == 0 ? 1 : 0;
      EXPECT_EQ(OffsetIn(InstrCi(start, row.text, row.pattern, row.mode), row.text),
                row.offsets[call]);
      EXPECT_EQ(InstrCiOffset, row.offsetsAfter[call]);
    }
  }
}

// A start-0 call applies the stored offset to whatever text it is given.
TEST(InstrCiTest, StartZeroAppliesTheStoredOffsetToANewText) {
  const char* first = "xxxab";
  ASSERT_EQ(OffsetIn(InstrCi(1, first, "ab", 0), first), 3);
  ASSERT_EQ(InstrCiOffset, 4);
  const char* other = "abxxabab";
  EXPECT_EQ(OffsetIn(InstrCi(0, other, "ab", 0), other), 4);
  EXPECT_EQ(InstrCiOffset, 5);
}

// An empty pattern found at the terminator leaves the stored offset one past it; a start-0
// call from there must stop at the terminator, whatever it looks for.
TEST(InstrCiTest, ResumingPastTheTerminatorFindsNothing) {
  GuardedBuffer page;
  const char* text = page.PlaceTextAtEnd("ab");
  for (const int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    ASSERT_EQ(InstrCi(3, text, "", mode), text + 2);
    ASSERT_EQ(InstrCiOffset, 3);
    EXPECT_EQ(InstrCi(0, text, "", mode), nullptr);
    EXPECT_EQ(InstrCi(0, text, "b", mode), nullptr);
    EXPECT_EQ(InstrCi(0, text, "ab", mode), nullptr);
    EXPECT_EQ(InstrCiOffset, 3);
  }
}

// Texts and patterns end right before an inaccessible page, so a read past either terminator
// faults. Every start is tried, and from start 1 the chain of start-0 calls must list the
// occurrences one after another.
TEST(InstrCiTest, AgreesWithAPlainSearchAtThePageEnd) {
  RandomInputs random(20240601);
  GuardedBuffer textPage;
  GuardedBuffer patternPage;
  const int32_t modes[] = {0, 1, 2, 3, -1};
  for (const Alphabet& alphabet : ZeroFreeAlphabets()) {
    SCOPED_TRACE(alphabet.name);
    for (int32_t round = 0; round < 900; ++round) {
      const int32_t n = round % 41;
      // Half the patterns are cut from the text with some bits 0x20 flipped, so that most
      // of them are candidates somewhere; the rest are random and mostly short.
      auto [text, pattern, cut] = random.Case(alphabet.bytes, n, round % 2 == 0, 9);
      if (cut) {
        for (char& byte : pattern) {
          if (random.Below(4) == 0 && byte != ' ') byte = static_cast<char>(byte ^ 0x20);
        }
      }
      const int32_t mode = modes[round % 5];
      SCOPED_TRACE("text '" + text + "' pattern '" + pattern + "' mode " + std::to_string(mode));

      const char* placedText = textPage.PlaceTextAtEnd(text.c_str());
      const char* placedPattern = patternPage.PlaceTextAtEnd(pattern.c_str());
      for (int32_t start = 1; start <= n + 1; ++start) {
        const int32_t expected = ReferenceFind(text, start - 1, pattern, mode);
        ASSERT_EQ(OffsetIn(InstrCi(start, placedText, placedPattern, mode), placedText), expected)
            << "start " << start;
        ASSERT_EQ(InstrCiOffset, expected == kNotFound ? start - 1 : expected + 1);
      }

      int32_t expected = ReferenceFind(text, 0, pattern, mode);
      int32_t offsetAfter = 0;
      for (int32_t start = 1;; start = 0) {
        ASSERT_EQ(OffsetIn(InstrCi(start, placedText, placedPattern, mode), placedText), expected);
        if (expected == kNotFound) break;
        offsetAfter = expected + 1;
        ASSERT_EQ(InstrCiOffset, offsetAfter);
        expected = ReferenceFind(text, offsetAfter, pattern, mode);
      }
      ASSERT_EQ(InstrCiOffset, offsetAfter);
      ASSERT_EQ(InstrCi(0, placedText, placedPattern, mode), nullptr);
      ASSERT_EQ(InstrCiOffset, offsetAfter);
    }
  }
}

}  // namespace
