// The built-in test corpus: one haystack and the patterns sought in it. The texts are
// defined in their own source, so that no compiler sees their contents where they are
// searched and folds a library search of two constant strings at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace corpus {

constexpr int32_t kHaystackLength = 2661;
// The one exact occurrence of "wings", also the first of it in any mix of case.
constexpr int32_t kWingsOffset = 2619;
constexpr int32_t kLongPattern61Offset = 2597;

// 14 sentences with "wongs", then one with "wings", then the terminator.
extern const std::array<char, kHaystackLength + 1> kHaystackText;
constexpr const char* kHaystack = kHaystackText.data();

extern const char kShortPattern[];         // "wings"
extern const char kCapitalShortPattern[];  // "Wings"
extern const char kCapitalLongPattern[];   // "Wings and fly like elephants in the sky"
extern const char kLongPattern61[];        // found at kLongPattern61Offset
extern const char kLongPattern39[];        // found at kWingsOffset

}  // namespace corpus
