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

namespace plan {

// The one difference between the two programs.
#if SEARCHBENCH_LONG_PATTERN_LENGTH == 61
inline constexpr const char* kLongPattern = corpus::kLongPattern61;
#elif SEARCHBENCH_LONG_PATTERN_LENGTH == 39
inline constexpr const char* kLongPattern = corpus::kLongPattern39;
#else
#error "SEARCHBENCH_LONG_PATTERN_LENGTH must be 61 or 39"
#endif

// Measured at start-up. Volatile, so that every Boyer-Moore call reads them anew from memory
// like its other arguments and no compiler parks them in a register set up before the loop.
inline volatile int32_t gHaystackLength;
inline volatile int32_t gShortPatternLength;
inline volatile int32_t gLongPatternLength;

template <typename Call>
struct SearchCase {
  const char* passLabel;     // written after the number in each pass
  const char* summaryLabel;  // written between the mean and the last result
  Call call;                 // the routine under test with its arguments
  int32_t loopCount;         // calls per measurement
};
// Spelled out for compilers without deduction for aggregates.
template <typename Call>
SearchCase(const char*, const char*, Call, int32_t) -> SearchCase<Call>;

using corpus::kCapitalLongPattern;
using corpus::kCapitalShortPattern;
using corpus::kHaystack;
using corpus::kShortPattern;

inline constexpr std::tuple kCases{
    SearchCase{" timing crt_strstr\r\n", " average crt_strstr\tres=",
               [] { return platform::ReferenceSearch(kHaystack, kShortPattern); }, 10000},
    SearchCase{" timing finstr\r\n",
               " average finstr\tres=", [] { return finstr(0, kHaystack, kShortPattern); }, 10000},
    SearchCase{" timing InStringL\r\n", " average InStringL\tres=",
               [] { return InStringL(kHaystack, kShortPattern); }, 10000},
    SearchCase{" timing InstrCi 1s\r\n", " average InstrCi 1s\tres=",
               [] { return InstrCi(1, kHaystack, kCapitalShortPattern, 1); }, 10000},
    SearchCase{" timing InstrCi 2s\r\n", " average InstrCi 2s\tres=",
               [] { return InstrCi(1, kHaystack, kCapitalShortPattern, 2); }, 10000},
    SearchCase{" timing InstrCi 1L\r\n", " average InstrCi 1L\tres=",
               [] { return InstrCi(1, kHaystack, kCapitalLongPattern, 1); }, 10000},
    SearchCase{" timing InstrCi 2L\r\n", " average InstrCi 2L\tres=",
               [] { return InstrCi(1, kHaystack, kCapitalLongPattern, 2); }, 10000},
    SearchCase{" timing Boyer-Moore short\r\n", " avg Boyer-Moore s\tres=",
               [] {
                 return BoyerMooreSearch(0, kHaystack, gHaystackLength, kShortPattern,
                                         gShortPatternLength);
               },
               10000},
    SearchCase{" timing Boyer-Moore long\r\n", " avg Boyer-Moore L\tres=",
               [] {
                 return BoyerMooreSearch(0, kHaystack, gHaystackLength, kLongPattern,
                                         gLongPatternLength);
               },
               10000},
    SearchCase{
        " timing StrStrI (shlwapi.dll)\r\n\r\n", " average StrStrI\tres=",
        [] { return platform::ReferenceSearchIgnoringCase(kHaystack, kCapitalShortPattern); }, 100},
};

inline constexpr size_t kCaseCount = std::tuple_size_v<decltype(kCases)>;

// Calls visit(std::integral_constant<size_t, I>{}, case I) for every case, in plan order.
template <typename Visit>
void ForEachCase(Visit visit) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    (visit(std::integral_constant<size_t, I>{}, std::get<I>(kCases)), ...);
  }
  (std::make_index_sequence<kCaseCount>{});
}

}  // namespace plan
