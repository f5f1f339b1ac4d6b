// The texts of the corpus workloads: a corpus cut to a length, or grown past the caches from it;
// the report's sentence at any length; a text of a few byte values. Each is made once, kept until
// the program ends, and shared by every workload that searches it.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "compare/workloads/corpora.hpp"

namespace compare {

class Texts {
 public:
  // The corpora must outlive it.
  explicit Texts(const std::vector<Corpus>& corpora) : corpora_(corpora) {}

  // The first n bytes of the corpus, or all of a shorter one, or n bytes Grown from it; for the
  // sentence, the report's haystack grown to n bytes: its sentence repeated, then its closing
  // sentence, or the haystack's first n bytes where the closing sentence alone is longer; for a
  // text of a few byte values, its first n bytes.
  const std::string& Cut(const std::string& corpus, size_t n, bool grown);

  // The length of that cut: a corpus shorter than n, but for a grown text, is cut once, at its
  // own length.
  size_t Length(const std::string& corpus, size_t n, bool grown) const;

 private:
  const std::string* Whole(const std::string& corpus) const;

  const std::vector<Corpus>& corpora_;
  std::map<std::pair<std::string, size_t>, const std::string*> cuts_;
};

}  // namespace compare
