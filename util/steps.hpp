// The unrolling that generates a routine's steps from its unroll count, the byte load, and the
// verification step that finstr and InStringL share. Everything is forced inline, since the
// callers unroll the steps into straight-line code. A step returns true when it ends its
// phase, with the outcome in a variable of the caller.
#pragma once

#include <cstdint>
#include <utility>  // std::integer_sequence, the indices an unrolled phase is generated from

#include "util/attributes.hpp"

namespace steps {

// Bytes compare as unsigned values, so 0x80 to 0xFF are ordinary characters.
SEARCHBENCH_FORCE_INLINE inline uint8_t ByteAt(const char* p) { return static_cast<uint8_t>(*p); }

// Pattern end first: text[k] is read only once text[0, k) has matched non-zero pattern bytes.
SEARCHBENCH_FORCE_INLINE inline bool VerifyStep(const char* text, const char* pattern, int32_t k,
                                                bool& matched) {
  const uint8_t wanted = ByteAt(pattern + k);
  if (wanted == 0) {
    matched = true;
    return true;
  }
  if (ByteAt(text + k) != wanted) {
    matched = false;
    return true;
  }
  return false;
}

template <typename Step, int32_t... indices>
SEARCHBENCH_FORCE_INLINE inline bool AnyInOrder(Step& step,
                                                std::integer_sequence<int32_t, indices...>) {
  return (step(indices) || ...);
}

// step(0), step(1), ..., step(count - 1) written out in that order, stopping at the first that
// returns true; whether one did. The count is the unroll: there is no other copy of it to
// disagree with.
template <int32_t count, typename Step>
SEARCHBENCH_FORCE_INLINE inline bool Unrolled(Step&& step) {
  static_assert(count > 0);
  return AnyInOrder(step, std::make_integer_sequence<int32_t, count>{});
}

}  // namespace steps
