// The plan as the tests expect it: the ten cases in the order every pass runs them, each with
// its labels, its call, its loop count and what its last result must be, and the two programs
// that differ in one pattern. Written out here rather than taken from the driver, so that a
// change to the driver's plan fails the tests instead of being followed by them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "driver/symbol_names.hpp"

namespace expected_plan {

inline constexpr int kPasses = 8;

// One argument of a case's call, as every call receives it: a 32-bit integer, the address of a
// corpus text, or the value of a length variable read from memory, by its symbol.
struct Argument {
  enum Kind { kNone, kInteger, kAddressOf, kValueOf };
  Kind kind = kNone;
  int32_t integer = 0;
  const char* symbol = nullptr;
};
constexpr Argument Integer(int32_t value) { return {Argument::kInteger, value, nullptr}; }
constexpr Argument AddressOf(const char* symbol) { return {Argument::kAddressOf, 0, symbol}; }
constexpr Argument ValueOf(const char* symbol) { return {Argument::kValueOf, 0, symbol}; }

inline constexpr size_t kMaxArguments = 5;

using symbol_names::kBoyerMooreSearch;
using symbol_names::kCapitalLongPattern;
using symbol_names::kCapitalShortPattern;
using symbol_names::kFinstr;
using symbol_names::kHaystack;
using symbol_names::kHaystackLength;
using symbol_names::kInstrCi;
using symbol_names::kInStringL;
using symbol_names::kLongPatternLength;
using symbol_names::kShortPattern;
using symbol_names::kShortPatternLength;
// Stands for the program's own long pattern (Program::longPattern below).
inline constexpr char kTheLongPattern[] = "the program's long pattern";

// The one exact occurrence of "wings" in the haystack, also the first in any mix of case.
inline constexpr int32_t kWingsOffset = 2619;

// What a case's last result is on the corpus.
enum class Result {
  kAddressOfWings,     // the address of the haystack's byte at kWingsOffset, the same in each
  kWingsOffset,        // the offset kWingsOffset
  kLongPatternOffset,  // the offset of the program's long pattern (Program::longPatternOffset)
};

struct Case {
  const char* passLabel;     // after each pass's number, without the line ends
  const char* summaryLabel;  // between the mean and the last result
  // The routine called; the platform's may be reached through an import stub or an import-table
  // slot, the project's own must be called directly.
  const char* posixRoutine;
  const char* windowsRoutine;
  bool platformRoutine;
  int32_t loopCount;
  Argument arguments[kMaxArguments];  // in order; the unused ones kNone
  Result result;
};

// clang-format off
inline constexpr Case kCases[] = {
    {" timing crt_strstr", " average crt_strstr\tres=", "strstr", "strstr", true, 10000,
     {AddressOf(kHaystack), AddressOf(kShortPattern)}, Result::kAddressOfWings},
    {" timing finstr", " average finstr\tres=", kFinstr, kFinstr, false, 10000,
     {Integer(0), AddressOf(kHaystack), AddressOf(kShortPattern)}, Result::kWingsOffset},
    {" timing InStringL", " average InStringL\tres=", kInStringL, kInStringL, false, 10000,
     {AddressOf(kHaystack), AddressOf(kShortPattern)}, Result::kAddressOfWings},
    {" timing InstrCi 1s", " average InstrCi 1s\tres=", kInstrCi, kInstrCi, false, 10000,
     {Integer(1), AddressOf(kHaystack), AddressOf(kCapitalShortPattern), Integer(1)},
     Result::kAddressOfWings},
    {" timing InstrCi 2s", " average InstrCi 2s\tres=", kInstrCi, kInstrCi, false, 10000,
     {Integer(1), AddressOf(kHaystack), AddressOf(kCapitalShortPattern), Integer(2)},
     Result::kAddressOfWings},
    {" timing InstrCi 1L", " average InstrCi 1L\tres=", kInstrCi, kInstrCi, false, 10000,
     {Integer(1), AddressOf(kHaystack), AddressOf(kCapitalLongPattern), Integer(1)},
     Result::kAddressOfWings},
    {" timing InstrCi 2L", " average InstrCi 2L\tres=", kInstrCi, kInstrCi, false, 10000,
     {Integer(1), AddressOf(kHaystack), AddressOf(kCapitalLongPattern), Integer(2)},
     Result::kAddressOfWings},
    {" timing Boyer-Moore short", " avg Boyer-Moore s\tres=", kBoyerMooreSearch,
     kBoyerMooreSearch, false, 10000,
     {Integer(0), AddressOf(kHaystack), ValueOf(kHaystackLength), AddressOf(kShortPattern),
      ValueOf(kShortPatternLength)}, Result::kWingsOffset},
    {" timing Boyer-Moore long", " avg Boyer-Moore L\tres=", kBoyerMooreSearch,
     kBoyerMooreSearch, false, 10000,
     {Integer(0), AddressOf(kHaystack), ValueOf(kHaystackLength), AddressOf(kTheLongPattern),
      ValueOf(kLongPatternLength)}, Result::kLongPatternOffset},
    {" timing StrStrI (shlwapi.dll)", " average StrStrI\tres=", "strcasestr", "StrStrIA", true,
     100, {AddressOf(kHaystack), AddressOf(kCapitalShortPattern)}, Result::kAddressOfWings},
};
// clang-format on
inline constexpr size_t kCaseCount = std::size(kCases);

// The case's name in messages: its pass label without " timing ", and without the library, in
// parentheses, that the Windows program takes the routine from.
inline std::string NameOf(const Case& expected) {
  constexpr std::string_view kTiming = " timing ";
  const std::string_view words = std::string_view(expected.passLabel).substr(kTiming.size());
  return std::string(words.substr(0, words.find(" (")));
}

// The two programs, alike but for the long pattern of the second Boyer-Moore case.
struct Program {
  const char* name;
  const char* longPattern;  // its symbol
  int32_t longPatternOffset;
};
inline constexpr Program kPrograms[] = {
    {"searchbench", symbol_names::kLongPattern61, 2597},
    {"searchbench39", symbol_names::kLongPattern39, kWingsOffset},
};

inline const Program& ProgramNamed(std::string_view name) {
  for (const Program& program : kPrograms) {
    if (name == program.name) return program;
  }
  throw std::invalid_argument("no program " + std::string(name) + " in the plan");
}

}  // namespace expected_plan
