// What the three searches over byte arrays promise alike (vector_search.hpp): the leftmost
// occurrence, an empty pattern found at the text, bytes compared exactly as unsigned values, 0
// included, and nothing read outside either array. Each search's own edges are in its own test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "tests/support/placed_inputs.hpp"
#include "tests/support/plain_search.hpp"
#include "tests/support/random_inputs.hpp"
#include "vector_search/vector_search.hpp"

namespace {

using std::string_literals::operator""s;
using ByteSearch = const char* (*)(const char*, size_t, const char*, size_t);

template <ByteSearch kSearch>
struct Searcher {
  static const char* Search(const char* text, size_t textLength, const char* pattern,
                            size_t patternLength) {
    return kSearch(text, textLength, pattern, patternLength);
  }
};

template <typename S>
class ByteSearchTest : public testing::Test {};
using Searches =
    testing::Types<Searcher<VectorSearch>, Searcher<Sse2Search>, Searcher<TwoWaySearch>>;
class SearchNames {
 public:
  template <typename S>
  static std::string GetName(int index) {
    return index == 0 ? "VectorSearch" : index == 1 ? "Sse2Search" : "TwoWaySearch";
  }
};
TYPED_TEST_SUITE(ByteSearchTest, Searches, SearchNames);

TYPED_TEST(ByteSearchTest, KeepsTheContract) {
  struct Row {
    std::string text;
    std::string pattern;
    int64_t expected;
  };
  const std::string x16(16, 'x');
  const Row rows[] = {
      {"", "", 0},
      {"abc", "", 0},
      {"", "a", -1},
      {"ab", "abc", -1},
      {"abc", "abc", 0},
      {"xxxa", "a", 3},
      {"xxabxab", "ab", 2},
      // First and last bytes agree while a middle one does not; then the real one.
      {"axcaxbabc", "abc", 6},
      {"a\0b\0c"s, "\0c"s, 3},
      {"a\0a\0a\0b"s, "\0a\0b"s, 3},
      // Bytes whose order differs signed and unsigned.
      {"\x80\xff\x80\xfe"s, "\x80\xfe"s, 2},
      {"\x01\xff\x01\xff\x01\xfe"s, "\x01\xff\x01\xfe"s, 2},
      {"\xff\x01\xff\x01\xff\x02"s, "\xff\x01\xff\x02"s, 2},
      // Fewer positions than a register step, though the text is long.
      {x16 + "xxxab", x16 + "xab", 2},
      {x16 + "abcd", x16 + "abce", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text '" + row.text + "' pattern '" + row.pattern + "'");
    EXPECT_EQ(OffsetIn(TypeParam::Search(row.text.data(), row.text.size(), row.pattern.data(),
                                         row.pattern.size()),
                       row.text.data()),
              row.expected);
  }
}

// Text and pattern right before an inaccessible page, then right after one, so that a load
// past either end, or before either start, faults; the text's length moves its start over
// every alignment. Lengths up to 300 take every search through its steps and tails; patterns
// up to 40 bytes put a filter's second load more than a register past its first.
TYPED_TEST(ByteSearchTest, AgreesWithAPlainSearchAndStaysInsideItsArrays) {
  CheckPlacedInputs(
      20261222, {std::begin(kAlphabets), std::end(kAlphabets)}, 3000,
      [](RandomInputs& random, const std::string& alphabet, int32_t round) {
        return NearMissCase(random, alphabet, round % 301, round % 2 == 0, 41);
      },
      [](const char* text, const char* pattern, const SearchCase& drawn, int64_t expected) {
        EXPECT_EQ(
            OffsetIn(TypeParam::Search(text, drawn.text.size(), pattern, drawn.pattern.size()),
                     text),
            expected);
      });
}

}  // namespace
