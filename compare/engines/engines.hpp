// The searches compared: the project's four routines, the C library's, the C++ standard
// library's, and the vectorised reference. Each engine is a captureless lambda, so that a
// benchmark built for it makes a direct call with nothing dispatched at run time.
#pragma once

#include <string.h>  // strstr; memmem and strcasestr, GNU extensions of the C library

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <tuple>

#include "compare/workloads/workloads.hpp"
#include "search/search.hpp"
#include "vector_search/vector_search.hpp"

namespace compare {

template <typename Call>
struct Engine {
  const char* name;
  bool ignoresCase;  // looks for the capitalised pattern
  Call call;         // the search, with its own result type
};
template <typename Call>
Engine(const char*, bool, Call) -> Engine<Call>;

// std::search with a searcher built inside the call, as BoyerMooreSearch builds its table.
template <template <typename...> typename Searcher>
const char* SearchWith(const Search& s) {
  const char* end = s.text + s.textLength;
  const char* found =
      std::search(s.text, end, Searcher<const char*>(s.pattern, s.pattern + s.patternLength));
  return found == end ? nullptr : found;
}

inline constexpr std::tuple kEngines{
    Engine{"finstr", false, [](const Search& s) { return finstr(0, s.text, s.pattern); }},
    Engine{"InStringL", false, [](const Search& s) { return InStringL(s.text, s.pattern); }},
    Engine{"InstrCi1", true,
           [](const Search& s) { return InstrCi(1, s.text, s.capitalPattern, 1); }},
    Engine{"InstrCi2", true,
           [](const Search& s) { return InstrCi(1, s.text, s.capitalPattern, 2); }},
    Engine{"BoyerMoore", false,
           [](const Search& s) {
             return BoyerMooreSearch(0, s.text, static_cast<int32_t>(s.textLength), s.pattern,
                                     static_cast<int32_t>(s.patternLength));
           }},
    Engine{"strstr", false,
           [](const Search& s) -> const char* { return strstr(s.text, s.pattern); }},
    Engine{"memmem", false,
           [](const Search& s) {
             return static_cast<const char*>(
                 memmem(s.text, s.textLength, s.pattern, s.patternLength));
           }},
    Engine{"strcasestr", true,
           [](const Search& s) -> const char* { return strcasestr(s.text, s.capitalPattern); }},
    Engine{"string_view::find", false,
           [](const Search& s) {
             // npos becomes -1.
             return static_cast<int64_t>(std::string_view(s.text, s.textLength)
                                             .find(std::string_view(s.pattern, s.patternLength)));
           }},
    Engine{"std::search", false,
           [](const Search& s) { return SearchWith<std::default_searcher>(s); }},
    Engine{"boyer_moore_searcher", false,
           [](const Search& s) { return SearchWith<std::boyer_moore_searcher>(s); }},
    Engine{"horspool_searcher", false,
           [](const Search& s) { return SearchWith<std::boyer_moore_horspool_searcher>(s); }},
    Engine{"sse2", false,
           [](const Search& s) {
             return Sse2Search(s.text, s.textLength, s.pattern, s.patternLength);
           }},
    Engine{"vector", false,
           [](const Search& s) {
             return VectorSearch(s.text, s.textLength, s.pattern, s.patternLength);
           }},
};

// Calls visit(engine) for every engine, in the order above.
template <typename Visit>
void ForEachEngine(Visit visit) {
  std::apply([&](const auto&... engine) { (visit(engine), ...); }, kEngines);
}

// An engine's answer as an offset into the searched text; -1, or another negative code, for
// none. finstr's 0 for none reads as a find at 0: its traits in answer_check.hpp say so.
inline int64_t OffsetOf(const char* found, const Search& s) {
  return found == nullptr ? -1 : found - s.text;
}
inline int64_t OffsetOf(int64_t offset, const Search&) { return offset; }
inline int64_t OffsetOf(int32_t offset, const Search&) { return offset; }

}  // namespace compare
