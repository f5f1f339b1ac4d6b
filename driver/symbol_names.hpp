// The names under which the tests of the generated code find the measurement's variables, the
// corpus and the routines in a built program's symbol table, as the disassembler prints them.
// main.cpp checks each against the identifier it stands for (SEARCHBENCH_NAMED_IN_TESTS), so
// that a rename which misses this file fails to compile instead of leaving a test that looks
// for a name the program no longer has.
#pragma once

#include <string_view>

namespace symbol_names {

inline constexpr char kLoopCounter[] = "harness::gLoopCounter";
// One 32-bit slot per case, in plan order.
inline constexpr char kLastResults[] = "(anonymous namespace)::gLastResult";

inline constexpr char kHaystackLength[] = "plan::gHaystackLength";
inline constexpr char kShortPatternLength[] = "plan::gShortPatternLength";
inline constexpr char kLongPatternLength[] = "plan::gLongPatternLength";

inline constexpr char kHaystack[] = "corpus::kHaystackText";
inline constexpr char kShortPattern[] = "corpus::kShortPattern";
inline constexpr char kCapitalShortPattern[] = "corpus::kCapitalShortPattern";
inline constexpr char kCapitalLongPattern[] = "corpus::kCapitalLongPattern";
inline constexpr char kLongPattern61[] = "corpus::kLongPattern61";
inline constexpr char kLongPattern39[] = "corpus::kLongPattern39";

// Each case's measurement is an instance of this function template, by the case's index.
inline constexpr char kRunCase[] = "RunCase";

// The core gauge's two loops (platform/core_gauge.hpp).
inline constexpr char kGaugeThroughputLoop[] = "platform::GaugeThroughputLoop";
inline constexpr char kGaugeLatencyLoop[] = "platform::GaugeLatencyLoop";

inline constexpr char kFinstr[] = "finstr";
inline constexpr char kInStringL[] = "InStringL";
inline constexpr char kInstrCi[] = "InstrCi";
inline constexpr char kBoyerMooreSearch[] = "BoyerMooreSearch";
inline constexpr char kStringLengthByte[] = "StringLengthByte";
inline constexpr char kStringLengthWord[] = "StringLengthWord";

// Whether name is the symbol of entity, written as its identifier with the namespaces that
// spell it at the place of the check; an unnamed namespace's prefix is not written. entity
// is only named, so that the check fails to compile once the identifier is gone.
template <typename Entity>
constexpr bool Spells(Entity& /*entity*/, std::string_view written, std::string_view name) {
  if (name == written) return true;
  return name.size() > written.size() + 2 && name.ends_with(written) &&
         name.substr(name.size() - written.size() - 2, 2) == "::";
}

}  // namespace symbol_names

// Ties one of the names above to its definition; only a macro can spell an identifier.
#define SEARCHBENCH_NAMED_IN_TESTS(entity, name)                       \
  static_assert(::symbol_names::Spells(entity, #entity, name), #entity \
                " is found by name in the built programs; "            \
                "rename it in driver/symbol_names.hpp too")
