// What the generic search needs of an instruction set: its register of byte lanes and a few
// operations on it. Each set's source supplies them in a struct and instantiates the generic
// templates with it; nothing here names a set.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>  // declval

#include "vector_search/all/plan.hpp"

namespace vector_search {

// Vector: kWidth byte lanes. Splat fills them with a byte, Load reads kWidth bytes from any
// address, Equal gives Lanes (a register or a mask register) set where two agree, And and Or
// combine those, and Mask turns them into Bits, bit i for lane i. Scan calls the set's planned
// scan out of line.
//
// A set with masked loads (kMasked) also has LoadFirst, which reads only the first count
// bytes and none after them, so that a step may end anywhere and a text of any length is
// scanned without a byte loop; and PrefixEqual for the verifier. A set without them names the
// Block whose 16-byte registers its verifier compares with (BlockEqual), may name the Narrower
// set a rest too short for its register goes to, and the narrowest has FewPositions for a
// rest shorter than that.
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
  { Ops::Scan(p, size_t{}, std::declval<const Plan&>()) } -> std::same_as<const char*>;
};

}  // namespace vector_search
