// The fixed plan of ten cases, in the order in which every pass runs them and the summary
// lists them. Each case carries its own call as a lambda, so that each timed loop is built
// for its case alone, with no table, function pointer or other run-time dispatch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "driver/corpus.hpp"
#include "platform/reference.hpp"
#include "search/search.hpp"
#include "util/text.hpp"

namespace plan {

using corpus::kCapitalLongPattern;
using corpus::kCapitalShortPattern;
using corpus::kHaystack;
using corpus::kShortPattern;

// The one difference between the two programs: the long pattern of the second Boyer-Moore
// case, which names them by its length.
template <int32_t Length>
constexpr const char* LongPatternOfLength() {
  static_assert(Length == 61 || Length == 39, "the long pattern has 61 or 39 characters");
  return Length == 61 ? corpus::kLongPattern61 : corpus::kLongPattern39;
}
// Where it lies in the haystack: the 39 characters begin with "wings".
template <int32_t Length>
constexpr int32_t LongPatternOffsetOfLength() {
  return Length == 61 ? corpus::kLongPattern61Offset : corpus::kWingsOffset;
}

#if SEARCHBENCH_LONG_PATTERN_LENGTH != 61 && SEARCHBENCH_LONG_PATTERN_LENGTH != 39
#error "SEARCHBENCH_LONG_PATTERN_LENGTH must be 61 or 39"
#endif
inline constexpr int32_t kLongPatternLength = SEARCHBENCH_LONG_PATTERN_LENGTH;
inline constexpr const char* kLongPattern = LongPatternOfLength<kLongPatternLength>();

// Measured at start-up. Volatile, so that every Boyer-Moore call reads them anew from memory
// like its other arguments and no compiler parks them in a register set up before the loop.
inline volatile int32_t gHaystackLength;
inline volatile int32_t gShortPatternLength;
inline volatile int32_t gLongPatternLength;

// The start-up of every program that makes the plan's calls, before the first of them.
inline void MeasureLengths(const char* longPattern = kLongPattern) {
  gHaystackLength = static_cast<int32_t>(StringLengthByte(kHaystack));
  gShortPatternLength = static_cast<int32_t>(StringLengthByte(kShortPattern));
  gLongPatternLength = static_cast<int32_t>(StringLengthByte(longPattern));
}

// Whose routine a case calls, for the tools that treat each routine on its own: the instruction
// counter counts only the project's, the comparison of compiles times those beside a copy.
enum class Routine {
  kReferenceSearch,
  kFinstr,
  kInStringL,
  kInstrCi,
  kBoyerMooreSearch,
  kReferenceSearchIgnoringCase,
};

// What a case's call seeks and finds, for the tools that check or model it; the call itself
// states its arguments, so that its timed loop passes constants.
struct Sought {
  Routine routine;
  const char* pattern;
  int32_t mode;        // InstrCi's; 0 for the other routines
  int32_t occurrence;  // the offset in the haystack of what the call finds
};

template <typename Call>
struct SearchCase {
  const char* name;          // the word that labels, messages and benchmark names use
  const char* passLabel;     // written after the number in each pass
  const char* summaryLabel;  // written between the mean and the last result
  Call call;                 // the routine under test with its arguments
  int32_t loopCount;         // calls per measurement
  Sought sought;
};
// Spelled out for compilers without deduction for aggregates.
template <typename Call>
SearchCase(const char*, const char*, const char*, Call, int32_t, Sought) -> SearchCase<Call>;

// The plan of the program whose long pattern has that length. A tool that looks at both
// programs' calls (the instruction counter) takes both; the rest take kCases.
template <int32_t LongPatternLength>
inline constexpr std::tuple kCasesWithLongPattern{
    SearchCase{"crt_strstr",
               " timing crt_strstr\r\n",
               " average crt_strstr\tres=",
               [] { return platform::ReferenceSearch(kHaystack, kShortPattern); },
               10000,
               {Routine::kReferenceSearch, kShortPattern, 0, corpus::kWingsOffset}},
    SearchCase{"finstr",
               " timing finstr\r\n",
               " average finstr\tres=",
               [] { return finstr(0, kHaystack, kShortPattern); },
               10000,
               {Routine::kFinstr, kShortPattern, 0, corpus::kWingsOffset}},
    SearchCase{"InStringL",
               " timing InStringL\r\n",
               " average InStringL\tres=",
               [] { return InStringL(kHaystack, kShortPattern); },
               10000,
               {Routine::kInStringL, kShortPattern, 0, corpus::kWingsOffset}},
    SearchCase{"InstrCi 1s",
               " timing InstrCi 1s\r\n",
               " average InstrCi 1s\tres=",
               [] { return InstrCi(1, kHaystack, kCapitalShortPattern, 1); },
               10000,
               {Routine::kInstrCi, kCapitalShortPattern, 1, corpus::kWingsOffset}},
    SearchCase{"InstrCi 2s",
               " timing InstrCi 2s\r\n",
               " average InstrCi 2s\tres=",
               [] { return InstrCi(1, kHaystack, kCapitalShortPattern, 2); },
               10000,
               {Routine::kInstrCi, kCapitalShortPattern, 2, corpus::kWingsOffset}},
    SearchCase{"InstrCi 1L",
               " timing InstrCi 1L\r\n",
               " average InstrCi 1L\tres=",
               [] { return InstrCi(1, kHaystack, kCapitalLongPattern, 1); },
               10000,
               {Routine::kInstrCi, kCapitalLongPattern, 1, corpus::kWingsOffset}},
    SearchCase{"InstrCi 2L",
               " timing InstrCi 2L\r\n",
               " average InstrCi 2L\tres=",
               [] { return InstrCi(1, kHaystack, kCapitalLongPattern, 2); },
               10000,
               {Routine::kInstrCi, kCapitalLongPattern, 2, corpus::kWingsOffset}},
    SearchCase{"Boyer-Moore short",
               " timing Boyer-Moore short\r\n",
               " avg Boyer-Moore s\tres=",
               [] {
                 return BoyerMooreSearch(0, kHaystack, gHaystackLength, kShortPattern,
                                         gShortPatternLength);
               },
               10000,
               {Routine::kBoyerMooreSearch, kShortPattern, 0, corpus::kWingsOffset}},
    SearchCase{"Boyer-Moore long",
               " timing Boyer-Moore long\r\n",
               " avg Boyer-Moore L\tres=",
               [] {
                 return BoyerMooreSearch(0, kHaystack, gHaystackLength,
                                         LongPatternOfLength<LongPatternLength>(),
                                         gLongPatternLength);
               },
               10000,
               {Routine::kBoyerMooreSearch, LongPatternOfLength<LongPatternLength>(), 0,
                LongPatternOffsetOfLength<LongPatternLength>()}},
    // The pass label names the library the Windows program takes the routine from; the name
    // is the routine's alone, as in the summary.
    SearchCase{
        "StrStrI",
        " timing StrStrI (shlwapi.dll)\r\n\r\n",
        " average StrStrI\tres=",
        [] { return platform::ReferenceSearchIgnoringCase(kHaystack, kCapitalShortPattern); },
        100,
        {Routine::kReferenceSearchIgnoringCase, kCapitalShortPattern, 0, corpus::kWingsOffset}},
};

inline constexpr const auto& kCases = kCasesWithLongPattern<kLongPatternLength>;
inline constexpr size_t kCaseCount = std::tuple_size_v<std::remove_cvref_t<decltype(kCases)>>;

// Calls visit(std::integral_constant<size_t, I>{}, case I) for every case, in plan order, of
// the plan whose long pattern has that length.
template <int32_t LongPatternLength = kLongPatternLength, typename Visit>
void ForEachCase(Visit visit) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    (visit(std::integral_constant<size_t, I>{},
           std::get<I>(kCasesWithLongPattern<LongPatternLength>)),
     ...);
  }
  (std::make_index_sequence<kCaseCount>{});
}

}  // namespace plan
