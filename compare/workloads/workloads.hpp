// The inputs of the comparison: the report's own two searches, the texts that make simple
// searches slow, and searches on real corpora of several sizes with patterns drawn from them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace compare {

struct Corpus;

// One search's arguments, as every engine gets them; texts and patterns are zero-terminated.
struct Search {
  const char* text;
  size_t textLength;
  const char* pattern;
  size_t patternLength;
  const char* capitalPattern;  // what the case-insensitive engines look for instead
};

// A search and where its answers are: the text holds the pattern only there.
struct Workload {
  std::string family;  // "Worst"
  std::string name;    // unique within the family, e.g. "aaaa_a..ab:10"
  Search search;
  size_t patternAt;         // the leftmost occurrence of the pattern, bytes compared exactly
  size_t capitalPatternAt;  // and of the capitalised pattern, case ignored
};

// Every workload of the plan and worst-case families, built on first use; the texts live
// until the program ends.
const std::vector<Workload>& AllWorkloads();

// First match only, or all matches, each search going on behind the last match.
enum class Mode { kFirst, kCount };

// A search on a text cut from a corpus, with a pattern drawn from that text.
struct CorpusWorkload {
  std::string corpus;  // the corpus's name, or "sentence" for the report's text
  Mode mode;
  // "rare": the fewest occurrences among patterns drawn from the text's last quarter;
  // "common": the most among patterns drawn anywhere; "absent": a drawn pattern with one
  // byte changed so that it occurs nowhere, case ignored or not; "many": the common pattern
  // written into the text every few bytes.
  std::string kind;
  Search search;
  // corpus/mode/kind:m/text:n, the benchmark's name after the engine.
  std::string Name() const;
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
