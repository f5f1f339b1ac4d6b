#include "compare/harness/roofline.hpp"

#include <immintrin.h>  // SSE2 and AVX2 loads and ORs

#include <array>
#include <cstdint>

namespace compare {
namespace {

unsigned char Reduce(const unsigned char* bytes, size_t count) {
  unsigned char all = 0;
  for (size_t i = 0; i < count; ++i) all |= bytes[i];
  return all;
}

// Four independent accumulators, so that the ORs do not wait on each other and the loop runs
// at the load ports' rate. Written twice rather than as one template: the vector type's
// operations must be inlined into a function compiled for its instruction set.
[[gnu::target("avx2")]] unsigned char ReadAvx2(const char* text, size_t length, size_t& done) {
  constexpr size_t kWidth = sizeof(__m256i);
  __m256i a = _mm256_setzero_si256();
  __m256i b = a;
  __m256i c = a;
  __m256i d = a;
  size_t at = 0;
  for (; at + 4 * kWidth <= length; at += 4 * kWidth) {
    a = _mm256_or_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at)));
    b = _mm256_or_si256(b,
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + kWidth)));
    c = _mm256_or_si256(
        c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 2 * kWidth)));
    d = _mm256_or_si256(
        d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + 3 * kWidth)));
  }
  done = at;
  std::array<unsigned char, kWidth> bytes;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes.data()),
                      _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)));
  return Reduce(bytes.data(), bytes.size());
}

unsigned char ReadSse2(const char* text, size_t length, size_t& done) {
  constexpr size_t kWidth = sizeof(__m128i);
  __m128i a = _mm_setzero_si128();
  __m128i b = a;
  __m128i c = a;
  __m128i d = a;
  size_t at = 0;
  for (; at + 4 * kWidth <= length; at += 4 * kWidth) {
    a = _mm_or_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)));
    b = _mm_or_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + kWidth)));
    c = _mm_or_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 2 * kWidth)));
    d = _mm_or_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 3 * kWidth)));
  }
  done = at;
  std::array<unsigned char, kWidth> bytes;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes.data()),
                   _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
  return Reduce(bytes.data(), bytes.size());
}

}  // namespace

unsigned char ReadEveryByte(const char* text, size_t length) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  size_t done = 0;
  unsigned char all = 0;
  all = avx2 ? ReadAvx2(text, length, done) : ReadSse2(text, length, done);
  return static_cast<unsigned char>(
      all | Reduce(reinterpret_cast<const unsigned char*>(text) + done, length - done));
}

int AbsentByte(const char* text, size_t length) {
  std::array<bool, 256> present = {};
  for (size_t i = 0; i < length; ++i) present[static_cast<unsigned char>(text[i])] = true;
  for (int byte = 0; byte < 256; ++byte) {
    if (!present[static_cast<size_t>(byte)]) return byte;
  }
  return -1;
}

}  // namespace compare
