// What every set's Ops has alike, so that a set's struct holds only the instructions that are
// its own: the register of its width, its mask, a load from any address and the call of the
// set's planned scan.
#pragma once

#include <immintrin.h>  // the register types only; each set's source uses its own instructions

#include <cstddef>
#include <cstdint>
#include <cstring>      // memcpy of a register's bytes, which the compiler turns into one load
#include <type_traits>  // conditional_t

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/all/plan.hpp"
#include "vector_search/x86/entries.hpp"

namespace vector_search {
// In every source that includes it a copy of its own, compiled with that source's
// instructions: one shared definition could be the copy of a wider set's source, and run its
// instructions on a processor without them.
namespace {

template <size_t kBytes>
struct RegisterOf;
template <>
struct RegisterOf<kSse2Width> {
  using Type = __m128i;
};
template <>
struct RegisterOf<kAvx2Width> {
  using Type = __m256i;
};
template <>
struct RegisterOf<kAvx512Width> {
  using Type = __m512i;
};

// kMaskedLoads: whether the set has LoadFirst and the rest that VectorOps names with it.
template <typename Set, size_t kBytes, bool kMaskedLoads = false>
struct ByteRegister {
  using Vector = typename RegisterOf<kBytes>::Type;
  // Lanes are a register too, in the form the set's Equal gives.
  using Lanes = Vector;
  // A bit for each byte lane.
  using Bits = std::conditional_t<(kBytes > 32), uint64_t, uint32_t>;
  static constexpr size_t kWidth = kBytes;
  static constexpr bool kMasked = kMaskedLoads;
  static_assert(sizeof(Vector) == kWidth && sizeof(Bits) * 8 >= kWidth);
  SEARCHBENCH_FORCE_INLINE static Vector Load(const char* p) {
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static const char* Scan(const char* text, size_t textLength, const Plan& plan) {
    return Entries<Set>::Scan(text, textLength, plan);
  }
};

}  // namespace
}  // namespace vector_search
