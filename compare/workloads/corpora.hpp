// The real texts the searches run on, read from a folder and checked against its MANIFEST
// before anything is measured on them.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace compare {

struct Corpus {
  std::string name;   // the file's name without its extension, e.g. "english"
  std::string bytes;  // the whole file
};

// The corpora every run needs, in the order the tables show them. The folder's MANIFEST must
// list each file; compare/corpora/SOURCES.md says where each comes from.
struct CorpusFile {
  std::string_view name;
  std::string_view file;
};
inline constexpr CorpusFile kCorpusFiles[] = {
    {"english", "english.txt"}, {"german", "german.txt"}, {"russian", "russian.txt"},
    {"chinese", "chinese.txt"}, {"source", "source.txt"}, {"dna", "dna.txt"},
    {"binary", "binary.bin"},
};

// Whether a corpus of that name is in the table, for the workloads that pick a few by name.
constexpr bool IsCorpusName(std::string_view name) {
  return std::any_of(std::begin(kCorpusFiles), std::end(kCorpusFiles),
                     [name](const CorpusFile& corpus) { return corpus.name == name; });
}

// Reads every corpus of kCorpusFiles from directory into corpora; each must be listed in
// directory/MANIFEST (lines of a SHA-256 in hexadecimal, two blanks, a file name) and match
// its checksum. Returns "" on success, else one line that says what is wrong.
std::string LoadCorpora(const std::string& directory, std::vector<Corpus>& corpora);

}  // namespace compare
