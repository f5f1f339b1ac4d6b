// Makes one of the report's calls of the project's own routines a given number of times, for
// an instruction count under callgrind (bench/instructions.sh), and prints what a call scans:
// the text positions up to the occurrence's first byte, or for Boyer-Moore the windows it
// examines, from plain models of the algorithms rather than from the routines themselves.
//
//   instruction_calls                 lists the cases: name, routine, scanned units, unit
//   instruction_calls CASE CALLS      makes the case's call CALLS times
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/corpus.hpp"
#include "driver/harness.hpp"
#include "search/search.hpp"
#include "tests/support/instrci_reference.hpp"
#include "util/console.hpp"

namespace {

// Read anew for every call, so that no call can be hoisted or merged with the one before.
const char* volatile gHaystack = corpus::kHaystack;
volatile int32_t gSink;

int32_t Length(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

// Positions a left-to-right scan examines up to the first byte of the first occurrence of
// pattern, compared as InstrCi's mode says (mode 0 exactly).
int32_t PositionsScanned(const char* text, const char* pattern, int32_t mode) {
  const int64_t at = InstrCiReference(text, pattern, mode, 0);
  return at < 0 ? Length(text) + 1 : static_cast<int32_t>(at) + 1;
}

// Windows the bad-character search examines: compare from the window's last byte backwards;
// on a mismatch at index j with text byte c move on by the larger of 1 and the distance of the
// rightmost c among the pattern's first m - 1 bytes to its last position, less m - 1 - j.
int32_t WindowsExamined(const char* text, const char* pattern) {
  const int32_t n = Length(text);
  const int32_t m = Length(pattern);
  int32_t shift[256];
  for (int32_t& entry : shift) entry = m;
  for (int32_t i = 0; i + 1 < m; ++i) shift[static_cast<uint8_t>(pattern[i])] = m - 1 - i;
  int32_t windows = 0;
  for (int32_t s = 0; s <= n - m;) {
    ++windows;
    int32_t j = m - 1;
    while (j >= 0 && text[s + j] == pattern[j]) --j;
    if (j < 0) return windows;
    const int32_t distance = shift[static_cast<uint8_t>(text[s + j])] - (m - 1 - j);
    s += distance > 1 ? distance : 1;
  }
  return windows;
}

struct Case {
  const char* name;
  const char* routine;  // the symbol callgrind counts in
  const char* unit;
  int32_t (*scanned)();
  void (*call)();
};

using corpus::kCapitalLongPattern;
using corpus::kCapitalShortPattern;
using corpus::kShortPattern;

// Pointers are stored by their low 32 bits, with the report's own conversion.
using harness::AsResult;

const Case kCases[] = {
    {"finstr", "finstr", "byte", [] { return PositionsScanned(gHaystack, kShortPattern, 0); },
     [] { gSink = finstr(0, gHaystack, kShortPattern); }},
    {"InStringL", "InStringL", "byte", [] { return PositionsScanned(gHaystack, kShortPattern, 0); },
     [] { gSink = AsResult(InStringL(gHaystack, kShortPattern)); }},
    {"InstrCi 1s", "InstrCi", "byte",
     [] { return PositionsScanned(gHaystack, kCapitalShortPattern, 1); },
     [] { gSink = AsResult(InstrCi(1, gHaystack, kCapitalShortPattern, 1)); }},
    {"InstrCi 2s", "InstrCi", "byte",
     [] { return PositionsScanned(gHaystack, kCapitalShortPattern, 2); },
     [] { gSink = AsResult(InstrCi(1, gHaystack, kCapitalShortPattern, 2)); }},
    {"InstrCi 1L", "InstrCi", "byte",
     [] { return PositionsScanned(gHaystack, kCapitalLongPattern, 1); },
     [] { gSink = AsResult(InstrCi(1, gHaystack, kCapitalLongPattern, 1)); }},
    {"InstrCi 2L", "InstrCi", "byte",
     [] { return PositionsScanned(gHaystack, kCapitalLongPattern, 2); },
     [] { gSink = AsResult(InstrCi(1, gHaystack, kCapitalLongPattern, 2)); }},
    {"Boyer-Moore short", "BoyerMooreSearch", "window",
     [] { return WindowsExamined(gHaystack, kShortPattern); },
     [] {
       gSink = BoyerMooreSearch(0, gHaystack, corpus::kHaystackLength, kShortPattern,
                                Length(kShortPattern));
     }},
    {"Boyer-Moore long 61", "BoyerMooreSearch", "window",
     [] { return WindowsExamined(gHaystack, corpus::kLongPattern61); },
     [] {
       gSink = BoyerMooreSearch(0, gHaystack, corpus::kHaystackLength, corpus::kLongPattern61,
                                Length(corpus::kLongPattern61));
     }},
    {"Boyer-Moore long 39", "BoyerMooreSearch", "window",
     [] { return WindowsExamined(gHaystack, corpus::kLongPattern39); },
     [] {
       gSink = BoyerMooreSearch(0, gHaystack, corpus::kHaystackLength, corpus::kLongPattern39,
                                Length(corpus::kLongPattern39));
     }},
    // Not a search case: the length routine the report's output takes every line's length
    // with, here over the whole haystack.
    {"StringLengthWord", "StringLengthWord", "byte", [] { return Length(gHaystack) + 1; },
     [] { gSink = static_cast<int32_t>(StringLengthWord(gHaystack)); }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    for (const Case& c : kCases) {
      std::printf("%s\t%s\t%d\t%s\n", c.name, c.routine, c.scanned(), c.unit);
    }
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s [CASE CALLS]\n", argv[0]);
    return 2;
  }
  const long calls = std::strtol(argv[2], nullptr, 10);
  for (const Case& c : kCases) {
    if (std::string(argv[1]) != c.name) continue;
    for (long i = 0; i < calls; ++i) c.call();
    return 0;
  }
  std::fprintf(stderr, "no case %s\n", argv[1]);
  return 2;
}
