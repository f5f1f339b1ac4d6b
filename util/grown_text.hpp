// A text past the caches made from a corpus, for the comparison and the vector search's
// benchmark alike, so that both time the same kind of text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace grown_text {

// Whether byte continues a UTF-8 character rather than starting one.
constexpr bool ContinuesCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// n bytes of pieces of corpus of 32 to 160 bytes, each from a place drawn at random, the same
// for the same seed on every run. No piece is cut inside a UTF-8 character. Pieces overlap, but
// no stretch longer than a piece repeats the corpus in order, so a text past the caches keeps
// the corpus's bytes without repeating the corpus: a needle across two pieces is as rare as in
// a real text that long, and one of 16 bytes crosses two about one time in six. corpus is not
// empty.
inline std::string Grown(std::string_view corpus, size_t n, uint64_t seed) {
  constexpr size_t kShortest = 32;
  constexpr size_t kSpread = 129;  // piece lengths from kShortest to 160
  std::mt19937_64 random(seed);
  std::string text;
  text.reserve(n + kShortest + kSpread);
  while (text.size() < n) {
    size_t start = static_cast<size_t>(random() % corpus.size());
    size_t end = std::min(corpus.size(), start + kShortest + random() % kSpread);
    while (start < end && ContinuesCharacter(corpus[start])) ++start;
    while (end < corpus.size() && ContinuesCharacter(corpus[end])) ++end;
    text.append(corpus.substr(start, end - start));
  }
  text.resize(n);
  return text;
}

}  // namespace grown_text
