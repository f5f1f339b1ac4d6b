// The byte load and the verification step that finstr and InStringL share. Both are forced
// inline, since the callers unroll them into straight-line code. A step returns true when it
// ends the verification, with the outcome in matched.
#pragma once

#include <cstdint>

namespace steps {

// Bytes compare as unsigned values, so 0x80 to 0xFF are ordinary characters.
[[gnu::always_inline]] inline uint8_t ByteAt(const char* p) { return static_cast<uint8_t>(*p); }

// Pattern end first: text[k] is read only once text[0, k) has matched non-zero pattern bytes.
[[gnu::always_inline]] inline bool VerifyStep(const char* text, const char* pattern, int32_t k,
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

}  // namespace steps
