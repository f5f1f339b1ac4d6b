// The real texts the searches run on, read from a folder and checked against its MANIFEST
// before anything is measured on them.
#pragma once

#include <string>
#include <vector>

namespace compare {

struct Corpus {
  std::string name;   // the file's name without its extension, e.g. "english"
  std::string bytes;  // the whole file
};

// The files every run needs, in the order the tables show them.
inline const std::vector<std::string> kCorpusFiles = {
    "english.txt", "german.txt", "russian.txt", "chinese.txt",
    "source.txt",  "dna.txt",    "binary.bin",
};

// Reads every corpus of kCorpusFiles from directory into corpora; each must be listed in
// directory/MANIFEST (lines of a SHA-256 in hexadecimal, two blanks, a file name) and match
// its checksum. Returns "" on success, else one line that says what is wrong.
std::string LoadCorpora(const std::string& directory, std::vector<Corpus>& corpora);

}  // namespace compare
