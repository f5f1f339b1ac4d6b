// The pattern is cut into a left part u and a right part v at a critical position: one where
// the shortest repetition that fits on both sides of the cut is as long as the pattern's
// period. Each attempt matches v left to right, then u right to left. A mismatch in v at i
// moves the pattern by i - |u| + 1, since the cut being critical means no occurrence starts in
// between; a mismatch in u, or a whole match, moves it by the period. When the pattern is
// periodic, the part of it a move by the period keeps in place is remembered and not compared
// again, which bounds the compares at about twice the text's length. The cut is the later of
// the two maximal suffixes, under the byte order and under its reverse.
#include "vector_search/all/two_way.hpp"

#include <cstdint>
#include <cstring>

#include "vector_search/vector_search.hpp"

namespace {

struct Cut {
  ptrdiff_t leftEnd;  // index of u's last byte; -1 when u is empty
  ptrdiff_t period;   // the period of v, the suffix from leftEnd + 1
};

// The lexicographically greatest suffix of x[0, m), under the byte order or its reverse, as
// the index before it and its period. candidate runs over the places a greater suffix could
// start; offset over how far it agrees with the best one so far.
Cut MaximalSuffix(const uint8_t* x, ptrdiff_t m, bool reversed) {
  ptrdiff_t best = -1;
  ptrdiff_t candidate = 0;
  ptrdiff_t offset = 1;
  ptrdiff_t period = 1;
  while (candidate + offset < m) {
    const uint8_t next = x[candidate + offset];
    const uint8_t bestNext = x[best + offset];
    if (reversed ? next > bestNext : next < bestNext) {
      // The candidate is smaller: every start up to here is ruled out, and the best suffix's
      // period grows to cover them.
      candidate += offset;
      offset = 1;
      period = candidate - best;
    } else if (next == bestNext) {
      if (offset != period) {
        ++offset;
      } else {
        candidate += period;
        offset = 1;
      }
    } else {
      // The candidate is greater: it becomes the best.
      best = candidate;
      candidate = best + 1;
      offset = 1;
      period = 1;
    }
  }
  return {best, period};
}

Cut CriticalCut(const uint8_t* x, ptrdiff_t m) {
  const Cut forward = MaximalSuffix(x, m, false);
  const Cut backward = MaximalSuffix(x, m, true);
  return forward.leftEnd > backward.leftEnd ? forward : backward;
}

}  // namespace

const char* TwoWaySearch(const char* text, size_t textLength, const char* pattern,
                         size_t patternLength) {
  if (patternLength == 0) return text;
  if (patternLength > textLength) return nullptr;
  const auto* x = reinterpret_cast<const uint8_t*>(pattern);
  const auto* y = reinterpret_cast<const uint8_t*>(text);
  const auto m = static_cast<ptrdiff_t>(patternLength);
  const auto last = static_cast<ptrdiff_t>(textLength - patternLength);  // last start
  const Cut cut = CriticalCut(x, m);
  const ptrdiff_t leftEnd = cut.leftEnd;

  // u repeats at v's period, so the whole pattern has that period, and once v has matched
  // and the pattern moves by it, its first m - period bytes are known to match. The compare reads
  // x[period, period + leftEnd], inside the pattern because v, of length m - leftEnd - 1, is
  // at least its period long.
  if (std::memcmp(x, x + cut.period, static_cast<size_t>(leftEnd + 1)) == 0) {
    const ptrdiff_t period = cut.period;
    ptrdiff_t known = -1;  // x[0, known] matches the text at the current start
    for (ptrdiff_t at = 0; at <= last;) {
      ptrdiff_t i = (leftEnd > known ? leftEnd : known) + 1;
      while (i < m && x[i] == y[at + i]) ++i;
      if (i < m) {
        at += i - leftEnd;
        known = -1;
        continue;
      }
      for (i = leftEnd; i > known && x[i] == y[at + i];) --i;
      if (i <= known) return text + at;
      at += period;
      known = m - period - 1;
    }
    return nullptr;
  }

  // Not periodic: a move by more than the longer part can skip no occurrence, and nothing is
  // remembered across attempts.
  const ptrdiff_t longer = leftEnd + 1 > m - leftEnd - 1 ? leftEnd + 1 : m - leftEnd - 1;
  const ptrdiff_t move = longer + 1;
  for (ptrdiff_t at = 0; at <= last;) {
    ptrdiff_t i = leftEnd + 1;
    while (i < m && x[i] == y[at + i]) ++i;
    if (i < m) {
      at += i - leftEnd;
      continue;
    }
    for (i = leftEnd; i >= 0 && x[i] == y[at + i];) --i;
    if (i < 0) return text + at;
    at += move;
  }
  return nullptr;
}
