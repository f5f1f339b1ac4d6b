#include "compare/workloads/corpora.hpp"

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "compare/workloads/sha256.hpp"

namespace compare {
namespace {

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// File name to checksum, from sha256sum's output format; "" when a line does not fit it.
std::string ParseManifest(const std::string& text, std::map<std::string, std::string>& sums) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (line.empty()) continue;
    const bool hexadecimal = line.size() > 66 && line.find_first_not_of("0123456789abcdef") == 64 &&
                             line.compare(64, 2, "  ") == 0;
    if (!hexadecimal) return "line " + std::to_string(number) + " is not a checksum and a name";
    sums[line.substr(66)] = line.substr(0, 64);
  }
  return "";
}

}  // namespace

std::string LoadCorpora(const std::string& directory, std::vector<Corpus>& corpora) {
  const std::string rebuild = " (compare/corpora/make.sh rebuilds the corpora)";
  const std::string manifestPath = directory + "/MANIFEST";
  std::string manifest;
  if (!ReadWhole(manifestPath, manifest)) return "cannot read " + manifestPath + rebuild;
  std::map<std::string, std::string> sums;
  if (const std::string wrong = ParseManifest(manifest, sums); !wrong.empty()) {
    return manifestPath + ": " + wrong;
  }
  corpora.clear();
  for (const CorpusFile& listed : kCorpusFiles) {
    const std::string file(listed.file);
    const auto sum = sums.find(file);
    if (sum == sums.end()) return manifestPath + " does not list " + file;
    const std::string path = directory + "/" + file;
    Corpus corpus{std::string(listed.name), ""};
    if (!ReadWhole(path, corpus.bytes)) return "cannot read corpus " + path + rebuild;
    if (Sha256Hex(corpus.bytes) != sum->second) {
      return "corpus " + path + " does not match its checksum in MANIFEST" + rebuild;
    }
    corpora.push_back(std::move(corpus));
  }
  return "";
}

}  // namespace compare
