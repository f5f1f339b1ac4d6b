// The peers made for fast search alone: the Rust memchr crate, one-shot and with a Finder built
// once per needle, and Hyperscan's literal matching. Each is in the table where the build found
// it (the compare build says which it did not); the comparison runs without the others.
#pragma once

#include <cstdint>
#include <tuple>

#include "compare/engines/traits.hpp"

#if defined(SEARCHBENCH_MEMCHR_CRATE)
#include "compare/engines/memchr_crate.hpp"
#endif
#if defined(SEARCHBENCH_HYPERSCAN)
#include "compare/engines/hyperscan.hpp"
#endif

namespace compare {

#if defined(SEARCHBENCH_MEMCHR_CRATE)
inline constexpr std::tuple kMemchrCrateEngines{
    Engine{{.name = "memchr::memmem::find",
            .family = EngineFamily::kSearchLibrary,
            .colour = "#a55194"},
           [](const Search& s) -> int64_t {
             return searchbench_memchr_find(s.text, s.textLength, s.pattern, s.patternLength);
           }},
    Engine{{.name = "memchr::memmem::Finder",
            .family = EngineFamily::kSearchLibrary,
            .colour = "#ce6dbd"},
           PerNeedle<MemchrFinder>{}},
};
#else
inline constexpr std::tuple<> kMemchrCrateEngines{};
#endif

#if defined(SEARCHBENCH_HYPERSCAN)
// hs_scan takes a length of 32 bits; a literal of no bytes matches nothing unless asked to match
// empty, and the comparison asks no engine for that.
inline constexpr std::tuple kHyperscanEngines{
    Engine{{.name = "Hyperscan",
            .family = EngineFamily::kSearchLibrary,
            .colour = "#e7969c",
            .traits = {.minimumPattern = 1, .maximumText = UINT32_MAX}},
           PerNeedle<HyperscanLiteral>{}},
};
#else
inline constexpr std::tuple<> kHyperscanEngines{};
#endif

}  // namespace compare
