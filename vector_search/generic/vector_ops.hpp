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

// Vector: kWidth byte lanes; Splat fills them with a byte, Load reads kWidth bytes from any
// address, Equal sets a lane to all ones where two agree, Mask takes bit i from lane i.
// Block is the set whose 16-byte registers the verifier compares with (BlockEqual), Scan calls
// this set's planned scan out of line; a set may name the Narrower one a rest too short for
// its register goes to, and the narrowest has FewPositions for a rest shorter than that.
template <typename Ops>
concept VectorOps = requires(typename Ops::Vector v, const char* p, char byte) {
  { Ops::kWidth } -> std::convertible_to<size_t>;
  { Ops::Splat(byte) } -> std::same_as<typename Ops::Vector>;
  { Ops::Load(p) } -> std::same_as<typename Ops::Vector>;
  { Ops::Equal(v, v) } -> std::same_as<typename Ops::Vector>;
  { Ops::And(v, v) } -> std::same_as<typename Ops::Vector>;
  { Ops::Or(v, v) } -> std::same_as<typename Ops::Vector>;
  { Ops::Mask(v) } -> std::same_as<uint32_t>;
  { Ops::Block::BlockEqual(p, p) } -> std::same_as<bool>;
  { Ops::Scan(p, size_t{}, std::declval<const Plan&>()) } -> std::same_as<const char*>;
};

}  // namespace vector_search
