// The check every search's test runs on drawn inputs: each text and pattern placed right before
// an unmapped page and then right after one, so that a read past either end or before either
// start faults, and the search's answer there held to a plain search's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/guarded_buffer.hpp"
#include "tests/support/plain_search.hpp"
#include "tests/support/random_inputs.hpp"

// For each alphabet and each of rounds rounds, draw(random, alphabet's bytes, round) gives a
// case (anything with a text and a pattern), or nothing to skip the round; check(placedText,
// placedPattern, drawn, expected) then runs with both placed on each side of a guard page,
// expected being PlainSearch's offset of the pattern in the text. The first round with a
// failure ends the loop, so that one fault is not reported a thousand times.
template <typename Draw, typename Check>
void CheckPlacedInputs(uint32_t seed, const std::vector<Alphabet>& alphabets, int32_t rounds,
                       Draw draw, Check check) {
  RandomInputs random(seed);
  GuardedBuffer textPage;
  GuardedBuffer patternPage;
  for (const Alphabet& alphabet : alphabets) {
    SCOPED_TRACE(alphabet.name);
    for (int32_t round = 0; round < rounds; ++round) {
      const auto drawn = draw(random, alphabet.bytes, round);
      if (!drawn) continue;
      const std::string& text = drawn->text;
      const std::string& pattern = drawn->pattern;
      SCOPED_TRACE("text '" + text + "' pattern '" + pattern + "'");
      const int64_t expected = PlainSearch(text, pattern);
      for (const bool atEnd : {true, false}) {
        SCOPED_TRACE(atEnd ? "before the guard page" : "after the guard page");
        const char* placedText = textPage.Place(text.data(), text.size(), atEnd);
        const char* placedPattern = patternPage.Place(pattern.data(), pattern.size(), atEnd);
        check(placedText, placedPattern, *drawn, expected);
      }
      if (testing::Test::HasFailure()) return;
    }
  }
}

// A drawn case as RandomInputs::Case makes it, a near miss one time in three when cut.
inline std::optional<SearchCase> NearMissCase(RandomInputs& random, const std::string& alphabet,
                                              int32_t textLength, bool cutFromText,
                                              int32_t patternBound) {
  SearchCase drawn = random.Case(alphabet, textLength, cutFromText, patternBound);
  random.MaybeNearMiss(drawn, alphabet);
  return drawn;
}
