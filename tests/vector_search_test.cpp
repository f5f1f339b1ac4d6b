// The vector search on every instruction set's path, each called directly, so that one
// processor tests every width it has; a path the processor lacks is skipped with a line that
// says so. The contract it shares with the other byte-array searches is in
// byte_search_test.cpp.
#include "vector_search/vector_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/guarded_buffer.hpp"
#include "tests/support/placed_inputs.hpp"
#include "tests/support/plain_search.hpp"
#include "tests/support/random_inputs.hpp"
#include "tests/support/vector_paths.hpp"
#include "vector_search/all/byte_ranks.hpp"
#include "vector_search/all/plan.hpp"
#include "vector_search/generic/opening.hpp"
#include "vector_search/generic/scan.hpp"
#include "vector_search/sets.hpp"

namespace {

using std::string_literals::operator""s;
namespace vs = vector_search;

std::string Repeated(const std::string& piece, size_t count) {
  std::string repeated;
  for (size_t i = 0; i < count; ++i) repeated += piece;
  return repeated;
}

// length bytes of the endless repetition of cycle.
std::string Cycled(const std::string& cycle, size_t length) {
  std::string text;
  while (text.size() < length) text += cycle;
  return text.substr(0, length);
}

class VectorPathTest : public testing::TestWithParam<VectorPath> {
 protected:
  void SetUp() override {
    if (const std::string why = WhyNot(GetParam()); !why.empty()) GTEST_SKIP() << why;
  }

  // VectorSearch on the path's set, the set's search for the pattern's class without a plan
  // and with the pattern's, and its planned stages over the whole text where it has the
  // positions they take.
  static void ExpectFinds(const char* text, size_t textLength, const char* pattern,
                          size_t patternLength, int64_t expected) {
    const VectorPath& path = GetParam();
    EXPECT_EQ(OffsetIn(path.Search(text, textLength, pattern, patternLength), text), expected)
        << "VectorSearch on the set";
    EXPECT_EQ(OffsetIn(path.Find(text, textLength, pattern, patternLength, nullptr), text),
              expected)
        << "the search";
    if (patternLength < 2) return;
    const vs::Plan plan = vs::PlanFor(pattern, patternLength);
    EXPECT_EQ(OffsetIn(path.Find(text, textLength, pattern, patternLength, &plan), text), expected)
        << "the search with the pattern's plan";
    if (textLength - patternLength + 1 >= path.PlannedPositions()) {
      EXPECT_EQ(OffsetIn(path.PlannedStages(text, textLength, plan), text), expected)
          << "the planned stages";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Sets, VectorPathTest, testing::ValuesIn(kVectorPaths),
                         [](const testing::TestParamInfo<VectorPath>& info) {
                           return std::string(info.param.name);
                         });

// Register steps of 16, 32 and 64 positions, rounds of four steps, the last step moved back or
// masked: texts with exactly those many positions and one more, for the short and the general
// paths, and one-byte patterns on both sides of the first step.
TEST_P(VectorPathTest, SearchesAtEveryWidth) {
  struct Row {
    std::string text;
    std::string pattern;
    int64_t expected;
  };
  const std::string x(700, 'x');
  const auto xs = [&](size_t count) { return x.substr(0, count); };
  const Row rows[] = {
      {"q", "q", 0},
      {"xq", "qx", -1},
      {xs(15) + "q", "q", 15},
      {xs(63) + "q", "q", 63},
      {xs(64) + "q", "q", 64},
      {xs(80) + "q" + xs(3), "q", 80},
      {xs(200), "q", -1},
      // Short patterns: every byte compared by the scan, a near miss first.
      {xs(40) + "ac" + "ab", "ab", 42},
      {xs(100) + "abd" + "abc" + xs(20), "abc", 103},
      {xs(70) + "abce" + "abcd" + xs(20), "abcd", 74},
      {xs(127) + "qz", "qz", 127},
      {xs(128) + "qz", "qz", 128},
      {xs(16) + "zq" + xs(200) + "zq", "zq", 16},
      {xs(300) + "quiz", "quiz", 300},
      // The general path at one step of each width, one round, and a round and a tail.
      {xs(15) + "quizz", "quizz", 15},
      {xs(31) + "quizz", "quizz", 31},
      {xs(63) + "quizz", "quizz", 63},
      {xs(64) + "quizz", "quizz", 64},
      {xs(127) + "quizz", "quizz", 127},
      {xs(128) + "quizz", "quizz", 128},
      {xs(170) + "quizz", "quizz", 170},
      {xs(255) + "quizz", "quizz", 255},
      {xs(256) + "quizz", "quizz", 256},
      {xs(319) + "quizz", "quizz", 319},
      {xs(600) + "quizz" + xs(7), "quizz", 600},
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
      {xs(100) + "a" + xs(100) + "c" + "a" + xs(100) + "b" + xs(9),
       std::string("a") + xs(100) + "b", 202},
      // Fewer positions than a step, though the text is long.
      {xs(100) + "xab", xs(100) + "ab", 1},
      {xs(100) + "abcd", xs(100) + "abce", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text '" + row.text + "' pattern '" + row.pattern + "'");
    ExpectFinds(row.text.data(), row.text.size(), row.pattern.data(), row.pattern.size(),
                row.expected);
  }
}

// Text and pattern end right before an inaccessible page, or start right after one, so a load
// past either end or before either start faults; the text's length moves its ends over every
// alignment. Lengths up to 700 take a scan through rounds of every width, single steps and its
// tail; patterns up to 80 bytes put the second compare more than a register past the first and
// make the verifier compare more than one register.
TEST_P(VectorPathTest, AgreesWithAPlainSearchAndStaysInsideItsArrays) {
  const std::vector<Alphabet> alphabets = {
      {"ab", "ab"},
      {"with zeros", "\0a\0b"s},
      {"letters", "aAbBzZ"},
      {"high bytes", "\x80\xFF\xD0\xD1\0a"s},
  };
  const auto draw = [](RandomInputs& random, const std::string& alphabet,
                       int32_t round) -> std::optional<SearchCase> {
    SearchCase drawn =
        random.Case(alphabet, 1 + round % 700, round % 2 == 0, round % 3 == 0 ? 81 : 9);
    if (drawn.pattern.empty() || drawn.pattern.size() > drawn.text.size()) return std::nullopt;
    random.MaybeNearMiss(drawn, alphabet);
    return drawn;
  };
  CheckPlacedInputs(
      20261222, alphabets, 3000, draw,
      [](const char* text, const char* pattern, const SearchCase& drawn, int64_t expected) {
        ExpectFinds(text, drawn.text.size(), pattern, drawn.pattern.size(), expected);
      });
}

// Long texts made so that a filter passes often and the verification runs long, everywhere or
// in a burst: the rest of the text goes to a filter on four bytes, which pays on DNA, or is
// all of a 3- or 4-byte pattern, or on to the linear-time search, and a stretch later back to
// the first stage. Long enough for the plan
// to be taken from a sample of the text, and for several stretches. The one occurrence is
// planted before, in and after the burst, after the first stretches, at the end, or nowhere;
// the text ends before the guard page.
TEST_P(VectorPathTest, FindsTheOccurrenceAcrossTheHandOversAndBack) {
  constexpr size_t kLength = 160 << 10;
  RandomInputs random(20261224);
  std::string prose = random.Text("etaoinshrdlu       ETAOINSHRDLU.,", kLength);
  const std::string burst = Cycled("e e", 3000);
  prose.replace(1000, burst.size(), burst);
  struct Design {
    const char* name;
    std::string filler;
    std::string pattern;
  };
  const Design designs[] = {
      {"a burst of candidates", prose, "e equalizes xe"},
      {"alike bytes", Cycled(std::string(15, 'a') + "b", kLength), std::string(20, 'a')},
      {"period 2", Cycled("ab", kLength), Repeated("ab", 8) + "b"},
      {"long", Cycled(std::string(300, 'a') + "b", kLength),
       std::string(300, 'a') + "b" + std::string(301, 'a')},
      {"two-byte letters", Cycled("\xd0\xbe\xd0\xbd", kLength),
       Repeated("\xd0\xbe\xd0\xbd", 5) + "\xd0\xbd"},
      {"four letters", random.Text("ACGT", kLength), "ACGTTGCAACGGTTCA"},
      // A 3- or 4-byte pattern's two filter bytes, 'a' then 'b', at every third position.
      {"3 bytes, period 3", Cycled("aab", kLength), "abb"},
      {"4 bytes, period 3", Cycled("aab", kLength), "aabb"},
  };
  GuardedBuffer textPage(kLength / 4096 + 1);
  for (const Design& design : designs) {
    ASSERT_EQ(PlainSearch(design.filler, design.pattern), -1) << design.name;
    for (const size_t at :
         {size_t{0}, size_t{40}, size_t{1500}, size_t{4100}, size_t{20000}, size_t{40000},
          size_t{100000}, kLength - design.pattern.size(), kLength}) {
      SCOPED_TRACE(std::string(design.name) + " planted at " + std::to_string(at));
      std::string text = design.filler;
      if (at < kLength) text.replace(at, design.pattern.size(), design.pattern);
      const char* placed = textPage.PlaceAtEnd(text.data(), text.size());
      const int64_t expected = PlainSearch(text, design.pattern);
      if (at < kLength) {
        EXPECT_LE(expected, static_cast<int64_t>(at));
      }
      ExpectFinds(placed, text.size(), design.pattern.data(), design.pattern.size(), expected);
    }
  }
}

// The opening before any plan: where it stops, with an occurrence just before, at and after
// its last position (as far as a plan would cost in its steps), with false candidates (first
// and last bytes right, a middle byte wrong) up to its verification bound and one past it, on
// a short text whose rest would cost less than a plan, and with a pattern whose every position
// is a candidate and whose verification is long, which must hand over within a plan's cost,
// not verify each, and on a text of one letter that only the middle byte tells apart. A whole
// pattern's opening stops at its own bounds. Each text ends before
// the guard page, and the whole search is checked too.
TEST_P(VectorPathTest, OpensBeforeAnyPlanAndHandsOverAtItsBounds) {
  constexpr size_t kEnded = vs::Outcome::kNoHandOver;
  const VectorPath& path = GetParam();
  const std::string pattern = std::string("q") + std::string(14, 'm') + "z";
  const size_t kOpened = vs::PlanCost(pattern.size()) * path.width;
  // A false candidate on every byte an opening compares: first, last and middle.
  const std::string decoy =
      std::string("q") + std::string(7, 'y') + "m" + std::string(6, 'y') + "z";
  // A candidate costs its verification's bytes (the whole word of a 16-byte pattern) and the
  // fixed charge; candidates are verified while the cost so far stays within the bound, here
  // on a text long enough that its rest would cost more than a plan.
  const auto firstPastTheBound = [&](size_t positions) {
    const vs::OpeningBudget budget{pattern.size(), positions};
    size_t verified = 0;
    while (!budget.Exceeded(verified * (vs::kCandidateCost + 16), 16 * verified)) ++verified;
    return verified;
  };
  const size_t kVerified = firstPastTheBound(1 << 20);
  constexpr size_t kWhole = vs::kWholeOpeningPositions;
  const auto decoys = [&](size_t count) { return Repeated(decoy, count); };
  const std::string x(kOpened + kWhole + 16, 'x');
  // Makes a text long enough not to be opened whole.
  const std::string longer = x.substr(0, kWhole);
  const auto xs = [&](size_t count) { return x.substr(0, count); };
  // A set with masked loads opens a pattern of 2 to 4 bytes further.
  const size_t kWholeOpened = path.isa == platform::VectorIsa::kAvx512
                                  ? vs::kMaskedWholeOpeningPositions
                                  : vs::kOpeningPositions;
  struct Row {
    const char* name;
    std::string text;
    std::string pattern;
    int64_t found;      // where the opening finds it, or -1
    size_t handOverAt;  // where the planned stages take over, or kEnded
  };
  const Row rows[] = {
      {"at the start", pattern + xs(400), pattern, 0, kEnded},
      {"in the last step", xs(kOpened - 1) + pattern + xs(100), pattern,
       static_cast<int64_t>(kOpened - 1), kEnded},
      {"one past it", xs(kOpened) + pattern + xs(100), pattern, -1, kOpened},
      {"none, text longer", xs(kOpened + 31), pattern, -1, kOpened},
      {"none, every position of a text within it", xs(kOpened + 15), pattern, -1, kEnded},
      {"last position of a shorter text", xs(100) + pattern, pattern, 100, kEnded},
      {"the last candidate within the bound", decoys(kVerified - 1) + pattern + longer, pattern,
       static_cast<int64_t>(16 * (kVerified - 1)), kEnded},
      {"the first candidate past it", decoys(kVerified) + pattern + longer, pattern, -1,
       16 * kVerified},
      {"past it near the end of a short text", decoys(kVerified) + pattern + xs(16), pattern,
       static_cast<int64_t>(16 * kVerified), kEnded},
      {"two bytes in the last step", xs(kWholeOpened - 1) + "qz" + xs(50), "qz",
       static_cast<int64_t>(kWholeOpened - 1), kEnded},
      {"two bytes one past it", xs(kWholeOpened) + "qz" + longer, "qz", -1, kWholeOpened},
      {"three bytes among near misses", xs(70) + "qzq" + "qyz" + "qzz" + xs(300), "qzz", 76,
       kEnded},
      {"four bytes among near misses", xs(70) + "qzzq" + "qzyz" + "qzzz" + xs(300), "qzzz", 78,
       kEnded},
      {"four bytes one past the last step", xs(kWholeOpened) + "qzzz" + longer, "qzzz", -1,
       kWholeOpened},
  };
  ASSERT_GT(firstPastTheBound(decoys(kVerified).size() + 17), kVerified)
      << "the short text's rest must cost less than a plan";
  GuardedBuffer textPage((kOpened + 2 * kWhole) / 4096 + 1);
  GuardedBuffer patternPage;
  // Every position a candidate, its verification a quarter of the pattern: the budget allows
  // a plan's cost and one candidate more.
  const auto alike = [](size_t m) {
    return std::string(m / 4, 'a') + "b" + std::string(m - m / 4 - 1, 'a');
  };
  // A text of one letter: every position a candidate on the first and last bytes, which the
  // middle byte rejects; with masked loads the opening hands the rest to a scan on that byte
  // after kRejectedSteps steps of them, and that scan finds the occurrence at the end.
  {
    const std::string told = std::string(8, 'a') + "b" + std::string(7, 'a');
    const std::string text = std::string(kWhole, 'a') + told;
    const char* placed = textPage.PlaceAtEnd(text.data(), text.size());
    const char* placedPattern = patternPage.PlaceAtEnd(told.data(), told.size());
    const vs::Outcome opened = path.Open(placed, text.size(), placedPattern, told.size());
    EXPECT_EQ(opened.found, nullptr);
    if (path.isa == platform::VectorIsa::kAvx512) {
      EXPECT_EQ(opened.handOverAt, (vs::kRejectedSteps - 1) * path.width | vs::kByMiddleByte);
    } else {
      EXPECT_EQ(opened.handOverAt & vs::kByMiddleByte, 0u);
    }
    ExpectFinds(placed, text.size(), placedPattern, told.size(), kWhole);
  }
  for (const size_t m : {1024, 3840}) {
    SCOPED_TRACE("long verifications, m = " + std::to_string(m));
    const std::string text(m + kWhole, 'a');
    const std::string longPattern = alike(m);
    const char* placed = textPage.PlaceAtEnd(text.data(), text.size());
    const char* placedPattern = patternPage.PlaceAtEnd(longPattern.data(), m);
    const vs::Outcome opened = path.Open(placed, text.size(), placedPattern, m);
    EXPECT_EQ(opened.found, nullptr);
    EXPECT_GE(opened.handOverAt, 1u);
    EXPECT_LE(opened.handOverAt, vs::PlanCost(m) / (m / 4) + 1);
    ExpectFinds(placed, text.size(), placedPattern, m, -1);
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const char* text = textPage.PlaceAtEnd(row.text.data(), row.text.size());
    const char* placedPattern = patternPage.PlaceAtEnd(row.pattern.data(), row.pattern.size());
    ASSERT_GE(row.text.size() - row.pattern.size() + 1, path.PlannedPositions());
    const vs::Outcome opened = path.Open(text, row.text.size(), placedPattern, row.pattern.size());
    EXPECT_EQ(OffsetIn(opened.found, text), row.found);
    EXPECT_EQ(opened.handOverAt, row.handOverAt);
    ExpectFinds(text, row.text.size(), placedPattern, row.pattern.size(),
                PlainSearch(row.text, row.pattern));
  }
}

// A short pattern found past the opening's first limit, on both sides of each place where the
// search may move from the opening to the planned scan: the first limit, the end of a whole
// opening, and the last position of a text just too long to be opened whole. Patterns with no
// byte the table calls rare go on in the opening past its first limit on a set with masked
// loads, and those with one go to the planned scan there; each text ends before the guard
// page.
TEST_P(VectorPathTest, FindsAShortPatternOnBothSidesOfEachHandOver) {
  constexpr size_t kWhole = vs::kWholeOpeningPositions;
  const VectorPath& path = GetParam();
  const size_t kWholeOpened = path.isa == platform::VectorIsa::kAvx512
                                  ? vs::kMaskedWholeOpeningPositions
                                  : vs::kOpeningPositions;
  struct Case {
    std::string pattern;
    bool rare;  // whether the table calls one of its bytes rare
  };
  const Case cases[] = {{"es", false}, {"ens", false}, {"ense", false},
                        {"qe", true},  {"enq", true},  {"{ens", true}};
  GuardedBuffer textPage(4);
  GuardedBuffer patternPage;
  for (const Case& c : cases) {
    const size_t m = c.pattern.size();
    ASSERT_EQ(vs::PlanFor(c.pattern.data(), m).rareByte, c.rare) << c.pattern;
    for (const size_t positions : {kWhole + 1, 3 * kWhole}) {
      for (const size_t at : {kWholeOpened - 1, kWholeOpened, kWhole - 1, kWhole, positions - 1}) {
        SCOPED_TRACE(c.pattern + " at " + std::to_string(at) + " of " + std::to_string(positions) +
                     " positions");
        std::string text(positions + m - 1, 'x');
        text.replace(at, m, c.pattern);
        const char* placed = textPage.PlaceAtEnd(text.data(), text.size());
        const char* placedPattern = patternPage.PlaceAtEnd(c.pattern.data(), m);
        ExpectFinds(placed, text.size(), placedPattern, m, PlainSearch(text, c.pattern));
      }
    }
  }
}

// The filter's bytes: the whole of a 2-byte pattern, two distinct offsets otherwise, with all
// of a 3- or 4-byte pattern for the text where those pass too often; and never the lead bytes
// of a Cyrillic word when it has rarer ones, which would make a candidate of every other
// position of a Russian text.
TEST(VectorPlanTest, PlansItsFilter) {
  const vs::Plan two = vs::PlanFor("ab", 2);
  EXPECT_TRUE(two.whole);
  EXPECT_EQ(two.count, 2u);
  for (const std::string& pattern : {"abc"s, "abcd"s}) {
    const vs::Plan plan = vs::PlanFor(pattern.data(), pattern.size());
    EXPECT_FALSE(plan.whole) << pattern;
    EXPECT_EQ(plan.count, 2u) << pattern;
    const vs::Plan wider = vs::FourBytePlan(plan);
    EXPECT_TRUE(wider.whole) << pattern;
    ASSERT_EQ(wider.count, pattern.size()) << pattern;
    for (size_t k = 0; k < wider.count; ++k) EXPECT_EQ(wider.offsets[k], k) << pattern;
  }
  const vs::Plan alike = vs::PlanFor("aaaaaa", 6);
  EXPECT_FALSE(alike.whole);
  EXPECT_EQ(alike.offsets[0], 0u);
  EXPECT_EQ(alike.offsets[1], 5u);

  // "нов" with a lead byte at both ends: \xd0\xbd \xd0\xbe \xd0\xb2 \xd0.
  const std::string word = "\xd0\xbd\xd0\xbe\xd0\xb2\xd0";
  const vs::Plan cyrillic = vs::PlanFor(word.data(), word.size());
  EXPECT_FALSE(cyrillic.whole);
  EXPECT_EQ(cyrillic.count, 2u);
  for (size_t k = 0; k < 2; ++k) EXPECT_NE(word[cyrillic.offsets[k]], '\xd0') << k;
  EXPECT_LT(cyrillic.offsets[0], cyrillic.offsets[1]);
  EXPECT_LT(cyrillic.offsets[1], word.size());
}

// The two filter bytes of a pattern of 3 bytes or more, from the rule itself: every place
// ranked; the rarest byte by the rank table, at its first place; then the rarest byte of
// another value, at its first place; and when every byte is alike, the end of the pattern the
// rarest is not at.
struct PlanChoice {
  size_t offsets[2];
  size_t rarest;
  bool rareByte;
};

PlanChoice ReferencePlan(const std::string& pattern) {
  const auto rank = [&](size_t i) { return vs::kByteRank[static_cast<uint8_t>(pattern[i])]; };
  size_t rarestAt = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (rank(i) < rank(rarestAt)) rarestAt = i;
  }
  bool anyOther = false;
  size_t otherAt = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == pattern[rarestAt]) continue;
    if (!anyOther || rank(i) < rank(otherAt)) otherAt = i;
    anyOther = true;
  }
  if (!anyOther) otherAt = rarestAt == pattern.size() - 1 ? 0 : pattern.size() - 1;
  return {{std::min(rarestAt, otherAt), std::max(rarestAt, otherAt)},
          rarestAt < otherAt ? size_t{0} : size_t{1},
          rank(rarestAt) < 128};
}

void ExpectPlanAsReference(const std::string& pattern) {
  const vs::Plan plan = vs::PlanFor(pattern.data(), pattern.size());
  const PlanChoice expected = ReferencePlan(pattern);
  EXPECT_FALSE(plan.whole);
  EXPECT_EQ(plan.count, 2u);
  EXPECT_EQ(plan.offsets[0], expected.offsets[0]);
  EXPECT_EQ(plan.offsets[1], expected.offsets[1]);
  EXPECT_EQ(plan.rarest, expected.rarest);
  EXPECT_EQ(plan.rareByte, expected.rareByte);
}

// Patterns made for the rule's edges: places tied on the rarest byte or on the other, every
// byte alike, a rare byte that only one place holds, at the last place or anywhere in a long
// pattern (the lone 'b' of a..aba..a), and place counts on both sides of where the plan stops
// taking minimums and keeps a table of first places; then random patterns of 3 to 4096 bytes
// over small and large alphabets.
TEST(VectorPlanTest, PlansTheRarestBytesByTheRule) {
  const auto with = [](std::string pattern, size_t at, char byte) {
    pattern[at] = byte;
    return pattern;
  };
  const std::string es(4096, 'e');
  struct Row {
    const char* name;
    std::string pattern;
  };
  const Row rows[] = {
      {"3 bytes", "eQe"},
      {"4 bytes alike", "aaaa"},
      {"alike", "aaaaaa"},
      {"alike, long", es.substr(0, 1024)},
      {"one rare byte at an odd place", with(es.substr(0, 1024), 1, 'Q')},
      {"one rare byte in the middle, a..aba..a", with(std::string(4096, 'a'), 2047, 'b')},
      {"the rarest only at the last place", with(es.substr(0, 200), 199, 'Q')},
      {"the rarest only at the last place, long", with(es.substr(0, 3000), 2999, 'Q')},
      {"ties on both bytes", Repeated("xq", 40)},
      {"ties on both bytes, long", Repeated("qxe", 700)},
      {"ties, long", Repeated("Zqxe", 1024)},
      {"64 places", with(es.substr(0, 64), 40, 'Q')},
      {"65 places", with(es.substr(0, 65), 64, 'Q')},
      {"66 places", with(with(es.substr(0, 66), 3, 'Q'), 10, 'Q')},
      {"Cyrillic lead bytes at both ends", Repeated("\xd0\xbd\xd0\xbe\xd0\xb2", 100) + "\xd0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectPlanAsReference(row.pattern);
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
    for (int32_t round = 0; round < 200; ++round) {
      // Lengths spread over the powers of two from 4 to 4096, each as likely.
      const int32_t bits = 2 + random.Below(11);
      const int32_t length = std::clamp((1 << bits) + random.Below(1 << bits), 3, 4096);
      const std::string pattern = random.Text(alphabet.bytes, length);
      SCOPED_TRACE(std::string(alphabet.name) + ", pattern of " + std::to_string(pattern.size()));
      ExpectPlanAsReference(pattern);
      if (HasFailure()) return;
    }
  }
}

// The plan taken again from a sample: the pattern's rarest values by the table, counted in
// the sample, the least frequent first and the table's order among equals; the first of them
// rare at one occurrence in kRareInSample bytes and not above; the ends kept for a pattern of
// one value; which of a 2-byte pattern's bytes is rarest, its offsets as they were.
TEST(VectorPlanTest, TakesItsBytesAgainFromASample) {
  const std::string pattern = "zqvkjxwy";  // values the table ranks apart
  const vs::Plan plan = vs::PlanFor(pattern.data(), pattern.size());
  const vs::RarestBytes rarest = vs::RarestBytesOf(pattern.data(), pattern.size());
  ASSERT_EQ(rarest.count, vs::kSampledBytes);
  for (size_t k = 0; k < rarest.count; ++k) {
    EXPECT_EQ(static_cast<uint8_t>(pattern[rarest.places[k]]), rarest.values[k]);
    if (k > 0) {
      EXPECT_LT(vs::kByteRank[rarest.values[k - 1]], vs::kByteRank[rarest.values[k]]);
    }
  }
  constexpr size_t kSample = 4 * vs::kRareInSample;
  const auto offsetsOf = [](const vs::Plan& p) {
    return std::vector<size_t>{p.offsets[0], p.offsets[1], p.offsets[p.rarest]};
  };
  const auto places = [&](size_t first, size_t second) {
    return std::vector<size_t>{std::min(rarest.places[first], rarest.places[second]),
                               std::max(rarest.places[first], rarest.places[second]),
                               rarest.places[first]};
  };
  const uint32_t ordered[] = {9, 10, 11, 12};
  EXPECT_EQ(offsetsOf(vs::SampledPlan(plan, rarest, ordered, kSample)), places(0, 1));
  const uint32_t reversed[] = {40, 30, 20, 10};
  EXPECT_EQ(offsetsOf(vs::SampledPlan(plan, rarest, reversed, kSample)), places(3, 2));
  const uint32_t tied[] = {7, 3, 3, 9};
  EXPECT_EQ(offsetsOf(vs::SampledPlan(plan, rarest, tied, kSample)), places(1, 2));
  const uint32_t atTheBound[] = {5, 4, 6, 7};
  EXPECT_TRUE(vs::SampledPlan(plan, rarest, atTheBound, kSample).rareByte);
  const uint32_t pastTheBound[] = {5, 6, 7, 5};
  EXPECT_FALSE(vs::SampledPlan(plan, rarest, pastTheBound, kSample).rareByte);

  const std::string alike(9, 'a');
  const vs::RarestBytes one = vs::RarestBytesOf(alike.data(), alike.size());
  ASSERT_EQ(one.count, 1u);
  const uint32_t never[] = {0};
  const vs::Plan ends =
      vs::SampledPlan(vs::PlanFor(alike.data(), alike.size()), one, never, kSample);
  EXPECT_EQ(ends.offsets[0], 0u);
  EXPECT_EQ(ends.offsets[1], 8u);
  EXPECT_TRUE(ends.rareByte);

  const vs::Plan whole = vs::PlanFor("zq", 2);
  const vs::RarestBytes two = vs::RarestBytesOf("zq", 2);
  const uint32_t lastRarest[] = {9, 1};
  const vs::Plan sampled = vs::SampledPlan(whole, two, lastRarest, kSample);
  EXPECT_TRUE(sampled.whole);
  EXPECT_EQ(sampled.count, 2u);
  EXPECT_EQ(sampled.offsets[sampled.rarest], two.places[1]);
}

// A text whose commonest byte the table calls rare: the sampled plan takes the byte that is
// rare in this text, counted by the registers of a set.
TEST(VectorPlanTest, SamplesTheText) {
  RandomInputs random(20261227);
  std::string text = random.Text("qqqqqqqqqqqqqqqqqqqqabcdfgh", vs::kSampledFrom);
  for (size_t at = 1000; at < text.size(); at += 2 * vs::kRareInSample) text[at] = 'e';
  const std::string pattern = "qqeqqq";
  const vs::Plan plan = vs::PlanFor(pattern.data(), pattern.size());
  const vs::Plan sampled = vs::PlanFromSample<vs::Sse2>(plan, text.data(), text.size());
  EXPECT_EQ(pattern[sampled.offsets[sampled.rarest]], 'e');
  EXPECT_TRUE(sampled.rareByte);
}

// A one-byte pattern through the public entries, whose first blocks are compared before the
// indirect call and the rest by the set's search: at every position of texts up to a few blocks
// long and absent, each text before and after a guard page.
TEST(VectorSearchTest, FindsOneByteOnBothSidesOfTheBlocksBeforeTheEntry) {
  GuardedBuffer textPage;
  const VectorSearcher searcher("q", 1);
  for (size_t length = 1; length <= 100; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      std::string text(length, 'x');
      if (at < length) text[at] = 'q';
      const int64_t expected = at < length ? static_cast<int64_t>(at) : -1;
      for (const bool atEnd : {true, false}) {
        SCOPED_TRACE(testing::Message() << "q at " << at << " of " << length
                                        << (atEnd ? ", before the guard page" : ", after it"));
        const char* placed = textPage.Place(text.data(), length, atEnd);
        ASSERT_EQ(OffsetIn(VectorSearch(placed, length, "q", 1), placed), expected);
        ASSERT_EQ(OffsetIn(searcher.Find(placed, length), placed), expected) << "the searcher";
      }
    }
  }
}

// A searcher finds what the search finds, planned once for every text and every match of a
// count, the empty and the one-byte pattern and a pattern longer than the text included.
TEST(VectorSearcherTest, FindsWhatTheSearchFinds) {
  RandomInputs random(20261228);
  for (const std::string& pattern :
       {""s, "a"s, "ab"s, "abc"s, "abba"s, "abbab"s, "ba\0ab"s, std::string(70, 'a') + "b"}) {
    const VectorSearcher searcher(pattern.data(), pattern.size());
    for (int32_t round = 0; round < 200; ++round) {
      const std::string text = random.Text("ab\0"s, random.Below(3000));
      SCOPED_TRACE("pattern '" + pattern + "' text '" + text + "'");
      ASSERT_EQ(OffsetIn(searcher.Find(text.data(), text.size()), text.data()),
                PlainSearch(text, pattern));
      if (pattern.empty()) continue;
      for (size_t from = 0; from <= text.size();) {
        const int64_t expected = PlainSearch(text, pattern, from);
        const char* found = searcher.Find(text.data() + from, text.size() - from);
        ASSERT_EQ(OffsetIn(found, text.data()), expected) << "counting from " << from;
        if (found == nullptr) break;
        from = static_cast<size_t>(expected) + pattern.size();
      }
    }
  }
}

}  // namespace
