/*
 * Makes each text on its first request and answers later ones from cuts_. Length settles the size
 * first, since both the cache key and the choice of source depend on it. The sources are tried in
 * order: the report's haystack, a text of few byte values, a corpus grown past its end, a corpus
 * prefix.
 */
#include "compare/workloads/texts.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "compare/workloads/few_values.hpp"
#include "compare/workloads/kept.hpp"
#include "compare/workloads/workloads.hpp"
#include "driver/corpus.hpp"
#include "util/grown_text.hpp"

namespace compare {
namespace {

const std::string_view kHaystack(corpus::kHaystack, corpus::kHaystackLength);
// The repeated sentence of the report's haystack, the part before its one "wings", and the
// closing sentence that holds it.
const std::string_view kSentence = kHaystack.substr(0, kHaystack.find("wongs ") + 6);
const std::string_view kClosing = kHaystack.substr(kHaystack.rfind(kSentence) + kSentence.size());

}  // namespace

const std::string& Texts::Cut(const std::string& corpus, size_t n, bool grown) {
  const std::string* whole = Whole(corpus);
  // Without grown, a 300-byte corpus asked for 1024 and then 4096 bytes gives n = 300 both times,
  // so one entry serves both.
  n = Length(corpus, n, grown);
  const auto key = std::make_pair(corpus, n);
  if (const auto found = cuts_.find(key); found != cuts_.end()) return *found->second;
  std::string text;
  if (corpus == kSentenceCorpus && n < kClosing.size()) {
    text = kHaystack.substr(0, n);
  } else if (corpus == kSentenceCorpus) {
    text = CycleEndingAt(kSentence, n - kClosing.size()) + std::string(kClosing);
  } else if (std::optional<std::string> made = FewValuedText(corpus, n)) {
    text = std::move(*made);
  } else if (whole != nullptr && n > whole->size() && !whole->empty()) {
    // Only a grown request gets here, as Length caps n at the corpus's size otherwise.
    uint64_t seed = n;
    for (const char c : corpus) seed = seed * 131 + static_cast<unsigned char>(c);
    text = grown_text::Grown(*whole, n, seed);
  } else if (whole != nullptr) {
    text = whole->substr(0, n);
  }
  return *(cuts_[key] = &Keep(std::move(text)));
}

size_t Texts::Length(const std::string& corpus, size_t n, bool grown) const {
  const std::string* whole = Whole(corpus);
  return whole != nullptr && !grown ? std::min(n, whole->size()) : n;
}

// Null for a name that corpora_ lacks, which Length takes as no limit on n.
const std::string* Texts::Whole(const std::string& corpus) const {
  for (const Corpus& each : corpora_) {
    if (each.name == corpus) return &each.bytes;
  }
  return nullptr;
}

}  // namespace compare
