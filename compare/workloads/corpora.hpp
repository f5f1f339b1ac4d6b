// The real texts the searches run on, read from a folder and checked against its MANIFEST
// before anything is measured on them.
#pragma once

#include <algorithm>
#include <cstdint>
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

// How many bytes of text a run may read: the answer check holds several copies of a text at
// once, so the texts together may fill an eighth of the machine's memory, or of the address
// space the process may map where that is less.
struct TextBudget {
  uint64_t bytes;
  uint64_t memory;            // the machine's, 0 when unknown
  uint64_t addressSpace = 0;  // the process's limit (`ulimit -v`), 0 for none
};
inline constexpr uint64_t kMemoryPerTextByte = 8;
TextBudget MachineTextBudget();

// What stops an allocation, for a line: "the address-space limit of 976.6 MiB (ulimit -v)"
// where that limit is below the machine's memory, else "the machine's 23.4 GiB of memory"; ""
// when neither is known.
std::string MemoryLimit(const TextBudget& budget);

// From here on an allocation that fails ends the process with status 1 and one line on
// standard error, "PROGRAM: ran out of memory within " and the MemoryLimit of the machine's
// budget, instead of an abort. The line is made now, while there is memory to make it.
void EndOnOutOfMemory(const char* program);

// Reads the regular file at path whole into bytes, when it is no larger than the budget; to
// its end, whatever its size says (a file of /proc says 0). Anything else is refused before it
// is opened: a folder, a FIFO (which would block), a device (/dev/zero never ends), or a link
// to one. Returns "" or one line naming what (e.g. "corpus") and path, and why, the system's
// reason included where it gave one.
std::string ReadText(const std::string& path, std::string_view what, const TextBudget& budget,
                     std::string& bytes);

// The longest MANIFEST read: a line for each of a few corpora.
inline constexpr uint64_t kManifestBytes = 64 << 10;

// Reads every corpus of kCorpusFiles from directory into corpora, together within budget; each
// must be listed in directory/MANIFEST (lines of a SHA-256 in hexadecimal, two blanks, a file
// name; LF or CRLF line ends) and match its checksum. Returns "" on success, else one line that
// says what is wrong.
std::string LoadCorpora(const std::string& directory, const TextBudget& budget,
                        std::vector<Corpus>& corpora);

}  // namespace compare
