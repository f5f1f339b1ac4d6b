// The inputs of the comparison: the texts that make simple searches slow, and searches on real
// corpora of several sizes with patterns drawn from them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "compare/engines/traits.hpp"

namespace compare {

struct Corpus;

// A text whose one occurrence of the pattern is at its end, built to make a simple search slow.
struct WorstCase {
  std::string name;  // e.g. "aaaa_a..ab:10"
  Search search;
};

// The worst cases, built on first use; the texts live until the program ends.
const std::vector<WorstCase>& WorstCases();

// First match only, or all matches, each search going on behind the last match.
enum class Mode { kFirst, kCount };

// How a corpus workload's pattern was chosen.
enum class Kind {
  kRare,    // the fewest occurrences among patterns drawn from the text's last quarter
  kCommon,  // the most occurrences among patterns drawn anywhere
  kAbsent,  // a drawn pattern with one byte changed so that it occurs nowhere, case ignored or not
  kMany,    // the common pattern written into the text every few bytes
};

// "first", "count"; "rare", "common", "absent", "many": as names and the JSON spell them.
const char* ModeName(Mode mode);
const char* KindName(Kind kind);

// The name the report's own text goes by among the corpora.
inline constexpr char kSentenceCorpus[] = "sentence";

// A search on a text cut from a corpus, with a pattern drawn from that text.
struct CorpusWorkload {
  std::string corpus;  // the corpus's name, or kSentenceCorpus
  Mode mode;
  Kind kind;
  Search search;
};

// The first n bytes of a corpus, the text a workload of that size searches.
struct CorpusText {
  std::string corpus;
  const char* text;
  size_t textLength;
};

// The corpus workloads of a run: every corpus at one size and pattern length, a sweep of
// pattern lengths and one of text sizes on a few corpora, and the other kinds and the count
// mode on a few more. Corpora are as LoadCorpora gives them; they must outlive the workloads.
std::vector<CorpusWorkload> CorpusWorkloads(const std::vector<Corpus>& corpora);

// Every text the corpus workloads cut, once each, for the scans that bound them.
std::vector<CorpusText> CorpusTexts(const std::vector<CorpusWorkload>& workloads);

}  // namespace compare
