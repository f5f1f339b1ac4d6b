// What the generic search needs of an instruction set: its register of byte lanes and a few
// operations on it (vector_search/registers.hpp says what each does), and what the set's
// source adds for the search. Each set's source supplies them in a struct and instantiates the
// generic templates with it; nothing here names a set.
#pragma once

#include <concepts>
#include <cstddef>

namespace vector_search {

// A set with masked loads (kMasked) also has LoadFirst, ReachesNextPage, LoadFirstInPage,
// FirstLanes and ShortEqual, so that a text with fewer positions than a register is scanned in
// one step without a byte loop. Every set names the Block whose registers its verifier compares
// with (BlockEqual); a set without masked loads has FewerPositions, the search of a text with
// fewer positions than its register holds. A set may name kPrefetchAhead, how far ahead of its
// loads the planned scan prefetches; kShifts, that it has Shifted<k>(a, b), the register from
// byte k of a on into b, for 0 < k < 16; and Narrow, a narrower set whose registers compare a
// whole pattern's first positions, for the latency of its answer there.
template <typename Ops>
concept VectorOps = requires(typename Ops::Vector v, typename Ops::Lanes l, const char* p, char c) {
  { Ops::kWidth } -> std::convertible_to<size_t>;
  { Ops::kMasked } -> std::convertible_to<bool>;
  { Ops::Splat(c) } -> std::same_as<typename Ops::Vector>;
  { Ops::Load(p) } -> std::same_as<typename Ops::Vector>;
  { Ops::Equal(v, v) } -> std::same_as<typename Ops::Lanes>;
  { Ops::And(l, l) } -> std::same_as<typename Ops::Lanes>;
  { Ops::Or(l, l) } -> std::same_as<typename Ops::Lanes>;
  { Ops::Mask(l) } -> std::same_as<typename Ops::Bits>;
};

}  // namespace vector_search
