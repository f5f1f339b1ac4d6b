// The roofline's read: the fastest read of a text this machine allows, whatever its length, in
// the vector search's own registers. One source, built once for each instruction set with that
// set's instructions alone (compare/CMakeLists.txt); roofline.cpp calls the copy of the set in
// use, and no other copy runs.
#include <cstddef>
#include <cstdint>
#include <cstring>  // memcpy, which the compilers turn into one load of the piece
#include <type_traits>

#include "compare/harness/roofline_read.hpp"
#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/sets.hpp"  // the vector search's registers, published for tools

namespace compare {
namespace {

namespace vs = vector_search;

#if defined(__AVX512F__)
using Widest = vs::Avx512;
#define SEARCHBENCH_READ_NAME ReadAvx512
#elif defined(__AVX2__)
using Widest = vs::Avx2;
#define SEARCHBENCH_READ_NAME ReadAvx2
#else
using Widest = vs::Sse2;
#define SEARCHBENCH_READ_NAME ReadSse2
#endif

using Vector = Widest::Vector;
constexpr size_t kWidth = Widest::kWidth;

// Registers loaded in each step, each ORed into its own accumulator, so that no OR waits on
// another and the loads issue at the ports' rate.
constexpr size_t kUnroll = 4;
constexpr size_t kStep = kUnroll * kWidth;
constexpr size_t kLine = 64;
// From this length on, each step prefetches the lines kAhead bytes on: the processor's own
// prefetch alone leaves a text beyond the second-level cache read below what the loads allow.
constexpr size_t kPrefetchFrom = size_t{2} << 20;
constexpr size_t kAhead = 4096;

// A piece of kBytes bytes: a word, or a register of a set.
template <size_t kBytes>
struct PieceOf {
  using Type = std::conditional_t<
      kBytes == 1, uint8_t,
      std::conditional_t<kBytes == 2, uint16_t, std::conditional_t<kBytes == 4, uint32_t, uint64_t>>>;
};
template <>
struct PieceOf<16> {
  using Type = vs::Sse2::Vector;
};
template <>
struct PieceOf<32> {
  using Type = vs::Register<32, false>::Vector;
};
template <size_t kBytes>
using Piece = typename PieceOf<kBytes>::Type;
template <size_t kBytes>
using Bytes = std::integral_constant<size_t, kBytes>;

template <size_t kBytes>
SEARCHBENCH_FORCE_INLINE inline Piece<kBytes> LoadPiece(const char* bytes) {
  Piece<kBytes> piece;
  std::memcpy(&piece, bytes, kBytes);
  return piece;
}

// What the reads of a text come to, one accumulator for each size of piece it is read in, so
// that no piece waits to be widened into another's register.
struct Sums {
  Vector wide{};
  // 32-byte pieces where the set's registers are wider, else 16-byte ones; none for SSE2.
  Piece<(kWidth > 32 ? 32 : 16)> half{};
  Piece<16> quarter{};
  uint64_t word = 0;
};

// The first and the last kBytes of text[0, length), kBytes <= length < 2 * kBytes: two pieces,
// which may overlap.
template <size_t kBytes>
SEARCHBENCH_FORCE_INLINE inline Piece<kBytes> BothEnds(const char* text, size_t length) {
  return LoadPiece<kBytes>(text) | LoadPiece<kBytes>(text + length - kBytes);
}

// read(text) times over into sum, through a pointer the compiler cannot know, so that it makes
// every read again rather than keep the first one's registers.
template <typename Sum, typename Read>
SEARCHBENCH_FORCE_INLINE inline void Repeat(const char* text, uint64_t times, Sum& sum, Read read) {
  for (uint64_t time = 0; time < times; ++time) {
    const char* volatile fresh = text;
    sum |= read(fresh);
  }
}

// A text shorter than a register, in the widest pieces that fit, each size its own loop. A
// template, so that the pieces wider than the set's own are never compiled.
template <size_t kRegister = kWidth>
SEARCHBENCH_FORCE_INLINE inline void ReadShort(const char* text, size_t length, uint64_t times,
                                               Sums& sums) {
  const auto both = [length](auto bytes) {
    return [length](const char* fresh) { return BothEnds<decltype(bytes)::value>(fresh, length); };
  };
  if constexpr (kRegister > 32) {
    if (length >= 32) return Repeat(text, times, sums.half, both(Bytes<kRegister / 2>{}));
  }
  if constexpr (kRegister > 16) {
    if (length >= 16) return Repeat(text, times, sums.quarter, both(Bytes<16>{}));
  }
  if (length >= 8) return Repeat(text, times, sums.word, both(Bytes<8>{}));
  if (length >= 4) return Repeat(text, times, sums.word, both(Bytes<4>{}));
  if (length >= 2) return Repeat(text, times, sums.word, both(Bytes<2>{}));
  if (length == 1) Repeat(text, times, sums.word, [](const char* fresh) { return LoadPiece<1>(fresh); });
}

template <bool kPrefetch>
SEARCHBENCH_FORCE_INLINE inline void Steps(const char* text, size_t& at, size_t end,
                                    Vector (&lanes)[kUnroll]) {
  for (; at + kStep <= end; at += kStep) {
    if constexpr (kPrefetch) {
      for (size_t line = 0; line < kStep; line += kLine) {
        __builtin_prefetch(text + at + kAhead + line);
      }
    }
    for (size_t u = 0; u < kUnroll; ++u) lanes[u] |= Widest::Load(text + at + u * kWidth);
  }
}

// A text of a register or more: its first register as it lies, then whole registers from the
// next address a register's width divides (an unaligned load spans two cache lines), then its
// last register, moved back to end with the text: no byte outside it is read.
SEARCHBENCH_FORCE_INLINE inline Vector ReadLong(const char* text, size_t length) {
  Vector lanes[kUnroll] = {};
  lanes[0] = Widest::Load(text);
  size_t at = kWidth - (reinterpret_cast<uintptr_t>(text) & (kWidth - 1));
  if (length >= kPrefetchFrom) Steps<true>(text, at, length - kAhead, lanes);
  Steps<false>(text, at, length, lanes);
  for (; at + kWidth <= length; at += kWidth) lanes[0] |= Widest::Load(text + at);
  if (at < length) lanes[kUnroll - 1] |= Widest::Load(text + length - kWidth);
  for (size_t u = 1; u < kUnroll; ++u) lanes[0] |= lanes[u];
  return lanes[0];
}

template <typename Lanes>
uint64_t OrOfWords(const Lanes& lanes) {
  uint64_t words[sizeof lanes / 8];
  std::memcpy(words, &lanes, sizeof lanes);
  uint64_t all = 0;
  for (const uint64_t word : words) all |= word;
  return all;
}

unsigned char OrOfBytes(const Sums& sums) {
  uint64_t all = OrOfWords(sums.wide) | OrOfWords(sums.half) | OrOfWords(sums.quarter) | sums.word;
  for (int shift = 32; shift >= 8; shift /= 2) all |= all >> shift;
  return static_cast<unsigned char>(all);
}

}  // namespace

unsigned char SEARCHBENCH_READ_NAME(const char* text, size_t length, uint64_t times) {
  Sums sums;
  if (length >= kWidth) {
    Repeat(text, times, sums.wide, [length](const char* fresh) { return ReadLong(fresh, length); });
  } else {
    ReadShort(text, length, times, sums);
  }
  return OrOfBytes(sums);
}

}  // namespace compare
