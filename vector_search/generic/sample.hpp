// A plan that learns the text: the pattern's rarest bytes by the table, counted in a sample of
// the text itself, for the texts long enough for the count to pay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/attributes.hpp"  // SEARCHBENCH_FORCE_INLINE
#include "vector_search/all/plan.hpp"
#include "vector_search/generic/vector_ops.hpp"

namespace vector_search {
namespace {

// A scan that has gone this far without an occurrence, with at least as far again to go, takes
// its plan again from a sample of the rest: the sample costs a few hundred cycles (the
// pattern's first places, four bytes counted in 1 KiB), some 2% of scanning 128 KiB, and a
// search that ends earlier never pays for it. On English text a byte the table calls common
// ('R', 0.11% there) can then take the one-byte scan, which runs at memchr's rate, where two
// bytes run at about 0.6 of it.
constexpr size_t kSampledFrom = 128 << 10;
// The sample: pieces spread over the text, each a whole number of every set's registers.
constexpr size_t kSamplePieces = 4;
constexpr size_t kPieceLength = 256;

// plan again from its rarest bytes' occurrences in a sample of text; textLength >= kPieceLength.
template <VectorOps Ops>
Plan Sampled(const Plan& plan, const char* text, size_t textLength) {
  static_assert(kPieceLength % Ops::kWidth == 0);
  const RarestBytes rarest = RarestBytesOf(plan.pattern, plan.patternLength);
  typename Ops::Vector wanted[kSampledBytes];
  for (size_t k = 0; k < kSampledBytes; ++k) {
    wanted[k] = Ops::Splat(static_cast<char>(rarest.values[k < rarest.count ? k : 0]));
  }
  uint32_t occurrences[kSampledBytes] = {};
  const size_t spacing = (textLength - kPieceLength) / (kSamplePieces - 1);
  for (size_t piece = 0; piece < kSamplePieces; ++piece) {
    const char* bytes = text + piece * spacing;
    for (size_t at = 0; at < kPieceLength; at += Ops::kWidth) {
      const typename Ops::Vector v = Ops::Load(bytes + at);
      for (size_t k = 0; k < kSampledBytes; ++k) {
        occurrences[k] +=
            static_cast<uint32_t>(__builtin_popcountll(Ops::Mask(Ops::Equal(v, wanted[k]))));
      }
    }
  }
  return SampledPlan(plan, rarest, occurrences, kSamplePieces * kPieceLength);
}

}  // namespace
}  // namespace vector_search
