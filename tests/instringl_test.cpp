#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/corpus.hpp"
#include "search/search.hpp"
#include "tests/support/guarded_buffer.hpp"
#include "tests/support/plain_search.hpp"
#include "tests/support/random_inputs.hpp"

namespace {

constexpr int32_t kNull = -1;  // the offset that stands for a null result, as in PlainSearch
// The page size the word scan keeps its reads within.
constexpr uintptr_t kPageSize = 4096;

int32_t Length(const std::string& text) { return static_cast<int32_t>(text.size()); }

// Where InStringL finds pattern in text, as an offset from text; kNull for null.
int32_t InStringLAt(const char* text, const char* pattern) {
  const char* found = InStringL(text, pattern);
  return found == nullptr ? kNull : static_cast<int32_t>(found - text);
}

// Places the text, its terminator and then the bytes of after right before an inaccessible
// page, and the pattern the same way; any read past the storage faults. The bytes after the
// terminator stand for whatever follows a text in memory and must not change the result.
class GuardedSearch {
 public:
  const char* Place(const std::string& text, const std::string& after = "") {
    const std::string bytes = text + '\0' + after;
    return textBuffer_.PlaceAtEnd(bytes.data(), bytes.size());
  }
  const char* PlacePattern(const std::string& pattern) {
    return patternBuffer_.PlaceTextAtEnd(pattern.c_str());
  }
  int32_t Run(const std::string& text, const std::string& pattern, const std::string& after = "") {
    return InStringLAt(Place(text, after), PlacePattern(pattern));
  }

 private:
  GuardedBuffer textBuffer_;
  GuardedBuffer patternBuffer_;
};

// Readable memory around a page boundary, for texts that go on across it.
class StraddlingBuffer {
 public:
  StraddlingBuffer() : storage_(3 * kPageSize) {}
  // Copies the text and its terminator so that the boundary lies bytesBefore bytes into them.
  const char* Place(const std::string& text, int32_t bytesBefore) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data());
    const uintptr_t boundary = (base + 2 * kPageSize - 1) & ~(kPageSize - 1);
    char* start = storage_.data() + (boundary - base) - static_cast<uintptr_t>(bytesBefore);
    std::memcpy(start, text.c_str(), text.size() + 1);
    return start;
  }

 private:
  std::vector<char> storage_;
};

TEST(InStringLTest, BenchmarkCalls) {
  struct Row {
    const char* pattern;
    int32_t expected;
  };
  const Row rows[] = {
      // The 59 earlier "w"s are candidates that fail at the second character.
      {corpus::kShortPattern, corpus::kWingsOffset},
      // Nine straight-line steps, then the four-step loop up to the terminator at 61.
      {corpus::kLongPattern61, corpus::kLongPattern61Offset},
      {corpus::kLongPattern39, corpus::kWingsOffset},
      {corpus::kCapitalShortPattern, kNull},  // case matters
  };
  // The haystack where it lives, and copied to each alignment.
  std::vector<char> copy(corpus::kHaystackText.size() + 4);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    EXPECT_EQ(InStringLAt(corpus::kHaystack, row.pattern), row.expected);
    for (size_t shift = 0; shift < 4; ++shift) {
      std::memcpy(copy.data() + shift, corpus::kHaystack, corpus::kHaystackText.size());
      EXPECT_EQ(InStringLAt(copy.data() + shift, row.pattern), row.expected) << "shift " << shift;
    }
  }
}

TEST(InStringLTest, EdgeCases) {
  struct Row {
    std::string text;
    std::string pattern;
    int32_t expected;
    std::string after = "";  // bytes past the terminator
  };
  const Row rows[] = {
      {"wings", "wings", 0},  // the text's own address, never null
      {"", "a", kNull},
      {"xyz", "a", kNull},
      // A one-character pattern in each byte of its word, and in the next word.
      {"w", "w", 0},
      {"aw", "w", 1},
      {"aaw", "w", 2},
      {"aaaw", "w", 3},
      {"aaaaw", "w", 4},
      // A failed candidate followed in the same word by the occurrence.
      {"wwings", "wings", 1},
      {"xwwings", "wings", 2},
      {"aaab", "aab", 1},  // the occurrence overlaps the failed candidate
      // False alarms from bytes of 0x81 and above change nothing, nor does a byte that differs
      // from the first character in bit 7 only.
      {"\x80\xff\xc1\x81\xfe\x90wings", "wings", 6},
      {"\xff\xff\xff\xff\x81", "w", kNull},
      {"\xe1\xe1\xe1\xe1\xe1"
       "a",
       "a", 5},
      {"ab\xe9\xe9x", "\xe9x", 3},  // a first character of 0x80 or above
      // Ends of the text that hold no occurrence.
      {"xxwin", "wings", kNull},
      {"win", "wings", kNull},
      {"win", "wings", kNull, "gs"},  // bytes past the terminator never complete a match
      {"ab", "w", kNull, "w"},
      {"abc", "w", kNull, "www"},
      {"", "w", kNull, "www"},
      // The last straight-line verification step, the first loop step, and the first step of
      // the second loop pass, each failing and then matching.
      {"abcdefghiXabcdefghij", "abcdefghij", 10},
      {"abcdefghijXabcdefghijk", "abcdefghijk", 11},
      {"abcdefghijklmnXabcdefghijklmno", "abcdefghijklmno", 15},
      // An empty pattern is found at the text.
      {"abc", "", 0},
      {"", "", 0},
  };
  GuardedSearch search;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text + " / " + row.pattern);
    EXPECT_EQ(search.Run(row.text, row.pattern, row.after), row.expected);
  }
}

// Every text of up to 8 bytes over "ab", from each of its suffixes, with up to three copies of
// the pattern's first character past the terminator: the terminator takes every position in
// its word and the guard page follows the last byte.
TEST(InStringLTest, AgreesWithReferenceOnEveryShortText) {
  GuardedSearch search;
  const std::string patterns[] = {"a", "b", "ab", "ba", "aab", "abab", "bbbb", "aaaaaaaaa"};
  for (int32_t length = 0; length <= 8; ++length) {
    for (uint32_t bits = 0; bits < (1u << length); ++bits) {
      std::string text;
      for (int32_t i = 0; i < length; ++i) text += (bits >> i & 1) ? 'b' : 'a';
      for (const std::string& pattern : patterns) {
        const char* guardedPattern = search.PlacePattern(pattern);
        for (size_t afterLength = 0; afterLength <= 3; ++afterLength) {
          const char* guardedText = search.Place(text, std::string(afterLength, pattern[0]));
          for (int32_t s = 0; s <= length; ++s) {
            ASSERT_EQ(InStringLAt(guardedText + s, guardedPattern),
                      PlainSearch(text.substr(static_cast<size_t>(s)), pattern))
                << text << " / " << pattern << " from " << s << ", " << afterLength << " after";
          }
        }
      }
    }
  }
}

TEST(InStringLTest, AgreesWithReferenceOnRandomTexts) {
  RandomInputs random(20240611);
  GuardedSearch search;
  StraddlingBuffer straddling;
  for (const Alphabet& alphabet : ZeroFreeAlphabets()) {
    SCOPED_TRACE(alphabet.name);
    for (int32_t round = 0; round < 1500; ++round) {
      // Half the patterns are pieces of the text, sometimes with the last byte changed, so that
      // long candidates are common and fail late; the rest are up to six bytes.
      auto [text, pattern, cut] = random.Case(alphabet.bytes, random.Below(41), round % 2 == 0, 7);
      if (cut && round % 4 == 0) pattern.back() = random.ByteOf(alphabet.bytes);
      const char* guardedPattern = search.PlacePattern(pattern);
      // Once ending right before the guard page, with random bytes after the terminator, and
      // once going on across a page boundary.
      const char* placements[] = {
          search.Place(text, random.Text(alphabet.bytes, random.Below(4))),
          straddling.Place(text, random.Below(Length(text) + 2)),
      };
      for (const char* placed : placements) {
        for (int32_t s = 0; s <= Length(text); ++s) {
          ASSERT_EQ(InStringLAt(placed + s, guardedPattern),
                    PlainSearch(text.substr(static_cast<size_t>(s)), pattern))
              << "round " << round << " from " << s;
        }
      }
    }
  }
}

}  // namespace
