// The searches compared: the project's four routines, the C library's, the C++ standard
// library's, the vectorised reference and the search libraries (peers.hpp). The table below is
// the one place that knows an engine: its name, family, traits and call. Each call is a
// captureless lambda, a small struct or a searcher made per needle, so that a benchmark built
// for it makes a direct call with nothing dispatched at run time.
#pragma once

#include <string.h>  // strstr; memmem and strcasestr, GNU extensions of the C library

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <tuple>

#include "compare/engines/peers.hpp"
#include "compare/engines/traits.hpp"
#include "search/search.hpp"
#include "vector_search/vector_search.hpp"

namespace compare {

// std::search with a searcher built inside the call, as BoyerMooreSearch builds its table.
template <template <typename...> typename Searcher>
const char* SearchWith(const Search& s) {
  const char* end = s.text + s.textLength;
  const char* found =
      std::search(s.text, end, Searcher<const char*>(s.pattern, s.pattern + s.patternLength));
  return found == end ? nullptr : found;
}

// The vector search. One call is VectorSearch; a call made again, behind a match as when
// every match is counted, plans the pattern once, for it and every call after it.
struct VectorCall {
  VectorSearcher searcher;
  int calls = 0;

  const char* operator()(const Search& s) {
    if (calls < 2 && ++calls == 2) searcher = VectorSearcher(s.pattern, s.patternLength);
    return calls == 2 ? searcher.Find(s.text, s.textLength)
                      : VectorSearch(s.text, s.textLength, s.pattern, s.patternLength);
  }
};

// VectorSearcher planned once per needle, beside the other searchers made per needle.
class VectorPlanned {
 public:
  explicit VectorPlanned(const Search& s) : searcher_(s.pattern, s.patternLength) {}
  const char* operator()(const Search& s) const { return searcher_.Find(s.text, s.textLength); }

 private:
  VectorSearcher searcher_;
};

inline constexpr std::tuple kOwnAndLibraryEngines{
    Engine{{.name = "finstr",
            .family = EngineFamily::kThisProject,
            .colour = "#1f77b4",
            .traits = {.zeroTerminated = true, .maximumText = kInt32Text, .noneIsZero = true}},
           [](const Search& s) { return finstr(0, s.text, s.pattern); }},
    Engine{{.name = "InStringL",
            .family = EngineFamily::kThisProject,
            .colour = "#17becf",
            .traits = {.zeroTerminated = true}},
           [](const Search& s) { return InStringL(s.text, s.pattern); }},
    Engine{{.name = "InstrCi1",
            .family = EngineFamily::kThisProject,
            .colour = "#2ca02c",
            .traits = {.zeroTerminated = true,
                       .maximumText = kInt32Text,
                       .folding = Folding::kEveryByte}},
           [](const Search& s) { return InstrCi(1, s.text, s.capitalPattern, 1); }},
    Engine{{.name = "InstrCi2",
            .family = EngineFamily::kThisProject,
            .colour = "#637939",
            .traits = {.zeroTerminated = true,
                       .maximumText = kInt32Text,
                       .folding = Folding::kFirstByte}},
           [](const Search& s) { return InstrCi(1, s.text, s.capitalPattern, 2); }},
    Engine{{.name = "BoyerMoore",
            .family = EngineFamily::kThisProject,
            .colour = "#393b79",
            .traits = {.minimumPattern = 2, .maximumText = kInt32Text}},
           [](const Search& s) {
             return BoyerMooreSearch(0, s.text, static_cast<int32_t>(s.textLength), s.pattern,
                                     static_cast<int32_t>(s.patternLength));
           }},
    Engine{{.name = "strstr",
            .family = EngineFamily::kCLibrary,
            .colour = "#ff7f0e",
            .traits = {.zeroTerminated = true}},
           [](const Search& s) -> const char* { return strstr(s.text, s.pattern); }},
    Engine{{.name = "memmem", .family = EngineFamily::kCLibrary, .colour = "#8c564b"},
           [](const Search& s) {
             return static_cast<const char*>(
                 memmem(s.text, s.textLength, s.pattern, s.patternLength));
           }},
    Engine{{.name = "strcasestr",
            .family = EngineFamily::kCLibrary,
            .colour = "#e7ba52",
            .traits = {.zeroTerminated = true, .folding = Folding::kAsciiCase}},
           [](const Search& s) -> const char* { return strcasestr(s.text, s.capitalPattern); }},
    Engine{{.name = "string_view::find", .family = EngineFamily::kCppLibrary, .colour = "#e377c2"},
           [](const Search& s) {
             // npos becomes -1.
             return static_cast<int64_t>(std::string_view(s.text, s.textLength)
                                             .find(std::string_view(s.pattern, s.patternLength)));
           }},
    Engine{{.name = "std::search", .family = EngineFamily::kCppLibrary, .colour = "#7b4173"},
           [](const Search& s) { return SearchWith<std::default_searcher>(s); }},
    Engine{
        {.name = "boyer_moore_searcher", .family = EngineFamily::kCppLibrary, .colour = "#843c39"},
        [](const Search& s) { return SearchWith<std::boyer_moore_searcher>(s); }},
    Engine{{.name = "horspool_searcher", .family = EngineFamily::kCppLibrary, .colour = "#bcbd22"},
           [](const Search& s) { return SearchWith<std::boyer_moore_horspool_searcher>(s); }},
    Engine{{.name = "sse2", .family = EngineFamily::kVectorised, .colour = "#9467bd"},
           [](const Search& s) {
             return Sse2Search(s.text, s.textLength, s.pattern, s.patternLength);
           }},
    Engine{{.name = "vector", .family = EngineFamily::kVectorised, .colour = "#d62728"},
           VectorCall{}},
    Engine{{.name = "VectorSearcher", .family = EngineFamily::kVectorised, .colour = "#ad494a"},
           PerNeedle<VectorPlanned>{}},
};

inline constexpr auto kEngines =
    std::tuple_cat(kOwnAndLibraryEngines, kMemchrCrateEngines, kHyperscanEngines);

// Every engine drawn in a colour of its own: two alike would be one line in a picture.
constexpr bool EveryColourItsOwn() {
  return std::apply(
      [](const auto&... engine) {
        const EngineFacts facts[] = {engine.facts...};
        for (size_t i = 0; i < std::size(facts); ++i) {
          if (!IsColour(facts[i].colour)) return false;
          for (size_t j = 0; j < i; ++j) {
            if (std::string_view(facts[i].colour) == facts[j].colour) return false;
          }
        }
        return true;
      },
      kEngines);
}
static_assert(EveryColourItsOwn(), "every engine needs a colour \"#rrggbb\" that no other has");

// Calls visit(engine) for every engine, in the order above.
template <typename Visit>
void ForEachEngine(Visit visit) {
  std::apply([&](const auto&... engine) { (visit(engine), ...); }, kEngines);
}

// An engine's result as an offset into the searched text; -1, or another negative code, for
// none. finstr's 0 for none reads as a find at 0: its traits say so.
inline int64_t AsOffset(const char* found, const Search& s) {
  return found == nullptr ? -1 : found - s.text;
}
inline int64_t AsOffset(int64_t offset, const Search&) { return offset; }
inline int64_t AsOffset(int32_t offset, const Search&) { return offset; }

}  // namespace compare
