#include "vector_search/vector_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/processor.hpp"
#include "tests/support/guarded_buffer.hpp"
#include "tests/support/plain_search.hpp"
#include "tests/support/random_inputs.hpp"
#include "vector_search/all/byte_ranks.hpp"
#include "vector_search/all/plan.hpp"
#include "vector_search/generic/opening.hpp"
#include "vector_search/x86/entries.hpp"

namespace {

using std::string_literals::operator""s;
namespace vs = vector_search;

std::string Repeated(const std::string& piece, size_t count) {
  std::string repeated;
  for (size_t i = 0; i < count; ++i) repeated += piece;
  return repeated;
}

// The public entry, and each scan this processor can run on its own whenever the text has the
// positions it needs; on a processor with AVX2 the entry takes the 16-byte scan for short
// texts only, so the scans are also called directly.
void ExpectEveryPathFinds(const char* text, size_t textLength, const char* pattern,
                          size_t patternLength, int64_t expected) {
  EXPECT_EQ(OffsetIn(VectorSearch(text, textLength, pattern, patternLength), text), expected)
      << "entry";
  if (patternLength < 2 || patternLength > textLength) return;
  const vs::Plan plan = vs::PlanFor(pattern, patternLength, textLength);
  const size_t positions = textLength - patternLength + 1;
  if (positions >= 16) {
    EXPECT_EQ(OffsetIn(vs::ScanSse2(text, textLength, plan), text), expected) << "SSE2";
  }
  if (positions >= 32 && platform::VectorIsaInUse() >= platform::VectorIsa::kAvx2) {
    EXPECT_EQ(OffsetIn(vs::ScanAvx2(text, textLength, plan), text), expected) << "AVX2";
  }
}

// Register steps of 16 and 32 positions, rounds of four steps, and a tail moved back: texts
// with exactly those many positions and one more, for the short and the general paths.
TEST(VectorSearchTest, SearchesAtEveryWidth) {
  struct Row {
    std::string text;
    std::string pattern;
    int64_t expected;
  };
  const std::string x(200, 'x');
  const auto xs = [&](size_t count) { return x.substr(0, count); };
  const Row rows[] = {
      // Short patterns: every byte compared by the scan, a near miss first.
      {xs(40) + "ac" + "ab", "ab", 42},
      {xs(100) + "abd" + "abc" + xs(20), "abc", 103},
      {xs(127) + "qz", "qz", 127},
      {xs(128) + "qz", "qz", 128},
      {xs(16) + "zq" + xs(200) + "zq", "zq", 16},
      // The general path at one step of each width, one round, and a round and a tail.
      {xs(15) + "quiz", "quiz", 15},
      {xs(31) + "quiz", "quiz", 31},
      {xs(127) + "quiz", "quiz", 127},
      {xs(128) + "quiz", "quiz", 128},
      {xs(170) + "quiz", "quiz", 170},
      // Filter bytes that agree while other bytes do not, then the occurrence.
      {xs(50) + "quip" + "qxxz" + "quiz" + xs(60), "quiz", 58},
      {xs(70) + "ea\xd0\xb9z\xd0" + "ee\xd0\xb9z\xd0" + xs(60), "ee\xd0\xb9z\xd0", 76},
      // Every byte of the pattern alike, among near misses.
      {std::string("aaabaaabaaaa") + xs(40), "aaaa", 8},
      {xs(20) + std::string(19, 'a') + "b" + std::string(20, 'a') + xs(40), std::string(20, 'a'),
       40},
      // Patterns longer than a register, with the difference in their last block.
      {xs(90) + "q" + xs(37) + "wz" + "q" + xs(38) + "z" + xs(10), std::string("q") + xs(38) + "z",
       130},
      {xs(60) + "a" + std::string(40, '\0') + "b" + xs(60),
       std::string("a") + std::string(40, '\0') + "b", 60},
      {xs(60) + "a" + xs(40), std::string("a") + xs(41), -1},
      // Fewer positions than a step, though the text is long.
      {xs(100) + "xab", xs(100) + "ab", 1},
      {xs(100) + "abcd", xs(100) + "abce", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text '" + row.text + "' pattern '" + row.pattern + "'");
    ExpectEveryPathFinds(row.text.data(), row.text.size(), row.pattern.data(), row.pattern.size(),
                         row.expected);
  }
}

const Alphabet kAlphabets[] = {
    {"ab", "ab"},
    {"with zeros", "\0a\0b"s},
    {"letters", "aAbBzZ"},
    {"high bytes", "\x80\xFF\xD0\xD1\0a"s},
};

// Text and pattern end right before an inaccessible page, so a load past either end faults;
// the text's length moves its start over every alignment. Lengths up to 300 take a scan
// through rounds, single steps and its tail; patterns up to 40 bytes put the second compare
// more than a register past the first.
TEST(VectorSearchTest, EveryPathAgreesWithAPlainSearchAndStaysInsideItsText) {
  RandomInputs random(20261222);
  GuardedBuffer textPage;
  GuardedBuffer patternPage;
  for (const Alphabet& alphabet : kAlphabets) {
    SCOPED_TRACE(alphabet.name);
    for (int32_t round = 0; round < 6000; ++round) {
      auto [text, pattern, cut] = random.Case(alphabet.bytes, round % 301, round % 2 == 0, 41);
      // A cut pattern with one byte changed is a near miss, often absent: the scan then runs to
      // the text's end, with candidates on the way.
      if (cut && random.Below(3) == 0) {
        pattern[static_cast<size_t>(random.Below(static_cast<int32_t>(pattern.size())))] =
            random.ByteOf(alphabet.bytes);
      }
      SCOPED_TRACE("text '" + text + "' pattern '" + pattern + "'");
      const char* placedText = textPage.PlaceAtEnd(text.data(), text.size());
      const char* placedPattern = patternPage.PlaceAtEnd(pattern.data(), pattern.size());
      ExpectEveryPathFinds(placedText, text.size(), placedPattern, pattern.size(),
                           PlainSearch(text, pattern));
      if (HasFailure()) return;
    }
  }
}

// Texts made so that the filter passes often and the verification runs long: after a few
// hundred candidates the rest of the text goes to a filter on four bytes, which pays on DNA,
// and on the others goes on to the linear-time search. The one occurrence is planted before
// that, around it and long after it, or not at all; the text is a page long and ends before
// the guard page.
TEST(VectorSearchTest, FindsTheOccurrenceAcrossTheHandOvers) {
  constexpr size_t kLength = 4000;
  const auto cycled = [](const std::string& cycle) {
    std::string text;
    while (text.size() < kLength) text += cycle;
    return text.substr(0, kLength);
  };
  RandomInputs random(20261224);
  struct Design {
    const char* name;
    std::string filler;
    std::string pattern;
  };
  const Design designs[] = {
      {"alike bytes", cycled(std::string(15, 'a') + "b"), std::string(20, 'a')},
      {"period 2", cycled("ab"), Repeated("ab", 8) + "b"},
      {"long", cycled(std::string(300, 'a') + "b"),
       std::string(300, 'a') + "b" + std::string(301, 'a')},
      {"two-byte letters", cycled("\xd0\xbe\xd0\xbd"),
       Repeated("\xd0\xbe\xd0\xbd", 5) + "\xd0\xbd"},
      {"four letters", random.Text("ACGT", kLength), "ACGTTGCAACGGTTCA"},
  };
  GuardedBuffer textPage;
  for (const Design& design : designs) {
    ASSERT_EQ(PlainSearch(design.filler, design.pattern), -1) << design.name;
    for (const size_t at : {size_t{0}, size_t{40}, size_t{700}, size_t{1500}, size_t{2501},
                            kLength - design.pattern.size(), kLength}) {
      SCOPED_TRACE(std::string(design.name) + " planted at " + std::to_string(at));
      std::string text = design.filler;
      if (at < kLength) text.replace(at, design.pattern.size(), design.pattern);
      const char* placed = textPage.PlaceAtEnd(text.data(), text.size());
      const int64_t expected = PlainSearch(text, design.pattern);
      if (at < kLength) {
        EXPECT_LE(expected, static_cast<int64_t>(at));
      }
      ExpectEveryPathFinds(placed, text.size(), design.pattern.data(), design.pattern.size(),
                           expected);
    }
  }
}

// The opening before any plan: where it stops, with an occurrence just before, at and after
// its last position in a long text, a short text opened whole, with false candidates (first
// and last bytes right, a middle byte wrong) up to its verification bounds and one past them,
// and with a pattern whose every position is a candidate and whose verification is long,
// which must hand over at the second candidate, not verify each. Each text ends before the
// guard page, and the whole search is checked too.
TEST(VectorSearchTest, OpensBeforeAnyPlanAndHandsOverAtItsBounds) {
  constexpr size_t kOpened = vs::kOpeningPositions;
  constexpr size_t kEnded = vs::Opened::kEnded;
  const std::string pattern = "q" + std::string(14, 'm') + "z";
  const std::string decoy = "q" + std::string(14, 'y') + "z";
  // A candidate costs its verification's bytes (the whole word of a 16-byte pattern) and the
  // fixed charge; candidates are verified while the cost so far stays within the bound.
  constexpr size_t kVerified = vs::kOpeningSpend / (vs::kCandidateCost + 16) + 1;
  constexpr size_t kLateVerified = vs::kLateSpend / (vs::kCandidateCost + 16) + 1;
  constexpr size_t kWhole = vs::kWholeOpeningPositions;
  const auto decoys = [&](size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += decoy;
    return text;
  };
  const std::string x(kWhole + 16, 'x');
  // Makes a text long enough not to be opened whole.
  const std::string longer = x.substr(0, kWhole);
  const auto xs = [&](size_t count) { return x.substr(0, count); };
  const auto alike = [](size_t m) {
    return std::string(m / 2, 'a') + "b" + std::string(m - m / 2 - 1, 'a');
  };
  struct Row {
    const char* name;
    std::string text;
    std::string pattern;
    int64_t found;    // where the opening finds it, or -1
    size_t resumeAt;  // where the planned stages take over, or kEnded
  };
  const Row rows[] = {
      {"at the start", pattern + xs(400), pattern, 0, kEnded},
      {"in the last step", xs(kOpened - 1) + pattern + xs(100), pattern, kOpened - 1, kEnded},
      {"one past it", xs(kOpened) + pattern + longer, pattern, -1, kOpened},
      {"one past it, short text", xs(kOpened) + pattern + xs(100), pattern, kOpened, kEnded},
      {"none, text longer", xs(kWhole + 16), pattern, -1, kOpened},
      {"none, every position of a short text", xs(kWhole + 15), pattern, -1, kEnded},
      {"last position of a shorter text", xs(100) + pattern, pattern, 100, kEnded},
      {"the last candidate within the bound", decoys(kVerified - 1) + pattern + xs(300), pattern,
       static_cast<int64_t>(16 * (kVerified - 1)), kEnded},
      {"the first candidate past it", decoys(kVerified) + pattern + xs(300), pattern, -1,
       16 * kVerified},
      {"short text, the last late candidate within the bound",
       xs(kOpened) + decoys(kLateVerified - 1) + pattern + xs(100), pattern,
       static_cast<int64_t>(kOpened + 16 * (kLateVerified - 1)), kEnded},
      {"short text, the first late candidate past it",
       xs(kOpened) + decoys(kLateVerified) + pattern + xs(100), pattern, -1,
       kOpened + 16 * kLateVerified},
      {"long verifications, m = 1024", std::string(1024 + kOpened, 'a'), alike(1024), -1, 1},
      {"long verifications, m = 3840", std::string(3840 + kOpened, 'a'), alike(3840), -1, 1},
      {"two bytes in the last step", xs(vs::kShortOpeningPositions - 1) + "qz" + xs(50), "qz",
       vs::kShortOpeningPositions - 1, kEnded},
      {"two bytes one past it", xs(vs::kShortOpeningPositions) + "qz" + longer, "qz", -1,
       vs::kShortOpeningPositions},
      {"three bytes among near misses", xs(70) + "qzq" + "qyz" + "qzz" + xs(300), "qzz", 76,
       kEnded},
  };
  using Open = vs::Opened (*)(const char*, size_t, const char*, size_t);
  struct Width {
    const char* name;
    Open open;
    size_t positions;  // the fewest it takes
  };
  std::vector<Width> widths = {{"SSE2", vs::OpenSse2, 16}};
  if (platform::VectorIsaInUse() >= platform::VectorIsa::kAvx2)
    widths.push_back({"AVX2", vs::OpenAvx2, 32});
  GuardedBuffer textPage(2);
  GuardedBuffer patternPage;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const char* text = textPage.PlaceAtEnd(row.text.data(), row.text.size());
    const char* placedPattern = patternPage.PlaceAtEnd(row.pattern.data(), row.pattern.size());
    for (const Width& width : widths) {
      SCOPED_TRACE(width.name);
      ASSERT_GE(row.text.size() - row.pattern.size() + 1, width.positions);
      const vs::Opened opened =
          width.open(text, row.text.size(), placedPattern, row.pattern.size());
      EXPECT_EQ(OffsetIn(opened.found, text), row.found);
      EXPECT_EQ(opened.resumeAt, row.resumeAt);
    }
    EXPECT_EQ(
        OffsetIn(VectorSearch(text, row.text.size(), placedPattern, row.pattern.size()), text),
        PlainSearch(row.text, row.pattern));
  }
}

// The filter's bytes: the whole of a short pattern, two distinct offsets otherwise, and never
// the lead bytes of a Cyrillic word when it has rarer ones, which would make a candidate of
// every other position of a Russian text.
TEST(VectorSearchTest, PlansItsFilter) {
  constexpr size_t kLong = 1 << 20;  // a text long enough for every place to be ranked
  const vs::Plan two = vs::PlanFor("ab", 2, kLong);
  EXPECT_TRUE(two.exact);
  EXPECT_EQ(two.count, 2u);
  const vs::Plan three = vs::PlanFor("abc", 3, kLong);
  EXPECT_TRUE(three.exact);
  EXPECT_EQ(three.count, 3u);

  const vs::Plan alike = vs::PlanFor("aaaaaa", 6, kLong);
  EXPECT_FALSE(alike.exact);
  EXPECT_EQ(alike.offsets[0], 0u);
  EXPECT_EQ(alike.offsets[1], 5u);

  // "нов" with a lead byte at both ends: \xd0\xbd \xd0\xbe \xd0\xb2 \xd0.
  const std::string word = "\xd0\xbd\xd0\xbe\xd0\xb2\xd0";
  const vs::Plan cyrillic = vs::PlanFor(word.data(), word.size(), kLong);
  EXPECT_FALSE(cyrillic.exact);
  EXPECT_EQ(cyrillic.count, 2u);
  for (size_t k = 0; k < 2; ++k) EXPECT_NE(word[cyrillic.offsets[k]], '\xd0') << k;
  EXPECT_LT(cyrillic.offsets[0], cyrillic.offsets[1]);
  EXPECT_LT(cyrillic.offsets[1], word.size());
}

// The two filter bytes of a pattern of 4 bytes or more, from the rule itself: about one place
// per 64 text bytes is ranked (4 at least), every stride-th from the first, the stride a power
// of two, and the last place always; the rarest ranked byte by the rank table, at its first
// ranked place; then the rarest ranked byte of another value, at its first ranked place; and
// when every ranked byte is alike, the end of the pattern the rarest is not at.
struct PlanChoice {
  size_t offsets[2];
  size_t rarest;
  bool rareByte;
};

PlanChoice ReferencePlan(const std::string& pattern, size_t textLength) {
  const size_t ranked = std::max<size_t>(4, textLength / 64);
  const int spare = std::bit_width(pattern.size()) - std::bit_width(ranked);
  const size_t stride = spare > 0 ? size_t{1} << spare : 1;
  std::vector<size_t> places;
  for (size_t i = 0; i < pattern.size() - 1; i += stride) places.push_back(i);
  places.push_back(pattern.size() - 1);
  const auto rank = [&](size_t i) { return vs::kByteRank[static_cast<uint8_t>(pattern[i])]; };
  size_t rarestAt = places[0];
  for (const size_t i : places) {
    if (rank(i) < rank(rarestAt)) rarestAt = i;
  }
  bool anyOther = false;
  size_t otherAt = 0;
  for (const size_t i : places) {
    if (pattern[i] == pattern[rarestAt]) continue;
    if (!anyOther || rank(i) < rank(otherAt)) otherAt = i;
    anyOther = true;
  }
  if (!anyOther) otherAt = rarestAt == pattern.size() - 1 ? 0 : pattern.size() - 1;
  return {{std::min(rarestAt, otherAt), std::max(rarestAt, otherAt)},
          rarestAt < otherAt ? size_t{0} : size_t{1},
          rank(rarestAt) < 128};
}

void ExpectPlanAsReference(const std::string& pattern, size_t textLength) {
  const vs::Plan plan = vs::PlanFor(pattern.data(), pattern.size(), textLength);
  const PlanChoice expected = ReferencePlan(pattern, textLength);
  EXPECT_FALSE(plan.exact);
  EXPECT_EQ(plan.count, 2u);
  EXPECT_EQ(plan.offsets[0], expected.offsets[0]);
  EXPECT_EQ(plan.offsets[1], expected.offsets[1]);
  EXPECT_EQ(plan.rarest, expected.rarest);
  EXPECT_EQ(plan.rareByte, expected.rareByte);
}

// Patterns made for the rule's edges: places tied on the rarest byte or on the other, every
// ranked byte alike (a rare byte at a place the stride passes over included), the rarest only
// at the last place, and place counts on both sides of where the plan stops taking minimums
// and keeps a table of first places; then random patterns of 4 to 4096 bytes over small and
// large alphabets, at text lengths from every place ranked down to strides of 1024.
TEST(VectorSearchTest, PlansTheRarestBytesByTheRule) {
  constexpr size_t kLong = 1 << 20;
  const auto with = [](std::string pattern, size_t at, char byte) {
    pattern[at] = byte;
    return pattern;
  };
  const std::string es(4096, 'e');
  struct Row {
    const char* name;
    std::string pattern;
    size_t textLength;
  };
  const Row rows[] = {
      {"alike", "aaaaaa", kLong},
      {"alike, long", es.substr(0, 1024), kLong},
      {"alike but a byte the stride passes over", with(es.substr(0, 1024), 1, 'Q'), 4096},
      {"the rarest only at the last place", with(es.substr(0, 200), 199, 'Q'), kLong},
      {"the rarest only at the last place, long", with(es.substr(0, 3000), 2999, 'Q'), kLong},
      {"ties on both bytes", Repeated("xq", 40), kLong},
      {"ties on both bytes, long", Repeated("qxe", 700), kLong},
      {"ties, strided", Repeated("Zqxe", 1024), 65536},
      {"63 places below the last", with(es.substr(0, 64), 40, 'Q'), kLong},
      {"64 places below the last", with(es.substr(0, 65), 64, 'Q'), kLong},
      {"65 places below the last", with(with(es.substr(0, 66), 3, 'Q'), 10, 'Q'), kLong},
      {"64 places at stride 2", with(es.substr(0, 129), 126, 'Q'), 2048},
      {"Cyrillic lead bytes at both ends", Repeated("\xd0\xbd\xd0\xbe\xd0\xb2", 100) + "\xd0",
       kLong},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectPlanAsReference(row.pattern, row.textLength);
  }

  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  const Alphabet alphabets[] = {
      {"ab", "ab"},
      {"letters", "aAbBzZ"},
      {"DNA", "ACGT"},
      {"Cyrillic", "\xd0\xd1\xb0\xb5\xbe\xbd\x80\x82 "},
      {"every byte", everyByte},
  };
  RandomInputs random(20261226);
  for (const Alphabet& alphabet : alphabets) {
    for (const size_t textLength :
         {size_t{16}, size_t{1000}, size_t{4096}, size_t{65536}, kLong, size_t{1} << 26}) {
      for (int32_t round = 0; round < 40; ++round) {
        // Lengths spread over the powers of two from 4 to 4096, each as likely.
        const int32_t bits = 2 + random.Below(11);
        const int32_t length = std::min((1 << bits) + random.Below(1 << bits), 4096);
        const std::string pattern = random.Text(alphabet.bytes, length);
        SCOPED_TRACE(std::string(alphabet.name) + ", pattern of " + std::to_string(pattern.size()) +
                     " on a text of " + std::to_string(textLength));
        ExpectPlanAsReference(pattern, textLength);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
