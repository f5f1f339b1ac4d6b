/*
 * Builds at compile time the text that searches run on, one sentence repeated and then a closing
 * one, and defines the patterns sought in it, whose lower-case forms occur only in the closing
 * sentence.
 */
#include "driver/corpus.hpp"

#include <cstddef>

namespace corpus {
namespace {

constexpr char kRepeatedSentence[] =
    "The time has come the walrus said to speak of many things, of birds and bugs and ceiling "
    "wax, of cabbages and kings. And if the sea is boiling hot and whether pigs have wongs ";
constexpr char kClosingSentence[] =
    "The time has come the walrus said to speak of many things, of birds and bugs and ceiling "
    "wax, of cabbages and kings. And if the sea is boiling hot and whether pigs have wings and "
    "fly like elephants in the sky...";
// Less one for the literal's terminator, which would otherwise put a null byte after every repeat.
constexpr size_t kRepeatedLength = sizeof kRepeatedSentence - 1;
constexpr size_t kClosingLength = sizeof kClosingSentence - 1;
constexpr size_t kRepeats = 14;
static_assert(kRepeatedLength == 175 && kClosingLength == 211);
// 14 * 175 + 211 = 2661, so "wings", at offset 169 of the closing sentence, first matches at 2450
// + 169 = 2619.
static_assert(kRepeats * kRepeatedLength + kClosingLength == kHaystackLength);

constexpr std::array<char, kHaystackLength + 1> BuildHaystack() {
  std::array<char, kHaystackLength + 1> text{};
  size_t at = 0;
  for (size_t i = 0; i < kRepeats; ++i) {
    for (size_t j = 0; j < kRepeatedLength; ++j) text[at++] = kRepeatedSentence[j];
  }
  for (size_t j = 0; j < kClosingLength; ++j) text[at++] = kClosingSentence[j];
  return text;  // the value-initialised last byte is the terminator
}

}  // namespace

// Constant initialisation lets other files' dynamic initialisers read the text; extern gives the
// const object external linkage.
extern const std::array<char, kHaystackLength + 1> kHaystackText = BuildHaystack();

extern const char kShortPattern[] = "wings";
extern const char kCapitalShortPattern[] = "Wings";
extern const char kCapitalLongPattern[] = "Wings and fly like elephants in the sky";
extern const char kLongPattern61[] =
    "and whether pigs have wings and fly like elephants in the sky";
extern const char kLongPattern39[] = "wings and fly like elephants in the sky";

}  // namespace corpus
