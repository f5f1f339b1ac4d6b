// What every engine is given and what the harness must know of an engine beyond its call: the
// facts the answer check imitates, the skips follow from and the JSON hands on to the scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace compare {

// One search's arguments, as every engine gets them; texts and patterns are zero-terminated.
struct Search {
  const char* text;
  size_t textLength;
  const char* pattern;
  size_t patternLength;
  const char* capitalPattern;  // what the case-insensitive engines look for instead
};

// How an engine compares bytes, which the reference imitates.
enum class Folding {
  kExact,
  kAsciiCase,  // A-Z as a-z, as the C library's case-insensitive search in the C locale
  kEveryByte,  // every byte with bit 0x20 set, text and pattern alike
  kFirstByte,  // the pattern's first byte with bit 0x20 set, the rest exact
};

struct EngineTraits {
  bool zeroTerminated = false;    // reads its text and pattern up to a zero byte
  size_t minimumPattern = 0;      // shorter patterns get an error code, not an answer
  size_t maximumText = SIZE_MAX;  // longer texts do not fit its 32-bit lengths and offsets
  bool noneIsZero = false;        // says 0 for no match, as for a match at offset 0
  Folding folding = Folding::kExact;
};

// Where an engine comes from, which the tables group by. The search libraries are the peers
// made for fast search alone, the Rust memchr crate and Hyperscan.
enum class EngineFamily { kThisProject, kCLibrary, kCppLibrary, kVectorised, kSearchLibrary };

// The longest text of an engine whose lengths and offsets are 32-bit integers.
inline constexpr size_t kInt32Text = INT32_MAX;

// An engine's entry in the table, but for its call.
struct EngineFacts {
  const char* name;
  EngineFamily family;
  // "#rrggbb": the engine's colour in every picture, chosen here so that a picture never
  // recolours an engine by what else it draws.
  const char* colour = nullptr;
  EngineTraits traits = {};

  // A case-insensitive engine looks for the capitalised pattern, and is ranked on its own.
  constexpr bool IgnoresCase() const { return traits.folding != Folding::kExact; }
  // The project's own routines, the ones the comparison is about.
  constexpr bool Ours() const { return family == EngineFamily::kThisProject; }
};

template <typename Call>
struct Engine {
  EngineFacts facts;
  Call call;  // the search, with its own result type
};
// Spelled out for compilers without deduction for aggregates.
template <typename Call>
Engine(EngineFacts, Call) -> Engine<Call>;

// The call of an engine whose searcher is made from the needle before any text, as its library
// means it to be used: a benchmark makes one Searcher(search) outside the timed loop and times
// its calls, searcher(search), on texts of that needle. Only the type is used.
template <typename Searcher>
struct PerNeedle {
  using Made = Searcher;
};
template <typename Call>
concept PerNeedleCall = requires { typename Call::Made; };

// True for "#rrggbb", the form every picture reader takes.
constexpr bool IsColour(const char* colour) {
  if (colour == nullptr) return false;
  const std::string_view text(colour);
  if (text.size() != 7 || text[0] != '#') return false;
  for (const char c : text.substr(1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The names the JSON gives them: "this project", "C library", "C++ library", "vectorised",
// "search libraries"; "exact", "ascii_case", "every_byte", "first_byte".
constexpr const char* EngineFamilyName(EngineFamily family) {
  switch (family) {
    case EngineFamily::kThisProject:
      return "this project";
    case EngineFamily::kCLibrary:
      return "C library";
    case EngineFamily::kCppLibrary:
      return "C++ library";
    case EngineFamily::kVectorised:
      return "vectorised";
    case EngineFamily::kSearchLibrary:
      break;
  }
  return "search libraries";
}
constexpr const char* FoldingName(Folding folding) {
  switch (folding) {
    case Folding::kExact:
      return "exact";
    case Folding::kAsciiCase:
      return "ascii_case";
    case Folding::kEveryByte:
      return "every_byte";
    case Folding::kFirstByte:
      break;
  }
  return "first_byte";
}

}  // namespace compare
