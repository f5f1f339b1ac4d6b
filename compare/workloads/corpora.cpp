#include "compare/workloads/corpora.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <sstream>
#include <system_error>

#include "compare/workloads/sha256.hpp"
#include "platform/platform.hpp"

namespace compare {
namespace {

namespace fs = std::filesystem;

// Divides by 1024 until the value is below it or the units run out: 1023 gives "1023 bytes", 1536
// gives "1.5 KiB".
std::string Bytes(uint64_t count) {
  const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(count);
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(count));
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  }
  return text;
}

// What a file that is not regular is, as a line says it.
std::string KindOf(const fs::file_status& status) {
  if (fs::is_directory(status)) return "a folder";
  if (fs::is_fifo(status)) return "a FIFO";
  if (fs::is_character_file(status) || fs::is_block_file(status)) return "a device";
  if (fs::is_socket(status)) return "a socket";
  return "not a regular file";
}

// File name to checksum, from sha256sum's output format; "" when a line does not fit it.
std::string ParseManifest(const std::string& text, std::map<std::string, std::string>& sums) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // A manifest saved with Windows line ends reads the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // The first character that is not a lowercase hex digit must be at index 64, so the checksum
    // has exactly 64 digits; two blanks and a name of at least one character follow. Capital
    // digits are refused.
    const bool hexadecimal = line.size() > 66 && line.find_first_not_of("0123456789abcdef") == 64 &&
                             line.compare(64, 2, "  ") == 0;
    if (!hexadecimal) return "line " + std::to_string(number) + " is not a checksum and a name";
    // A name listed twice keeps its last checksum.
    sums[line.substr(66)] = line.substr(0, 64);
  }
  return "";
}

// Whether the process's address-space limit, not the machine's memory, bounds what it may take.
bool AddressSpaceBinds(const TextBudget& budget) {
  return budget.addressSpace != 0 && (budget.memory == 0 || budget.addressSpace < budget.memory);
}

}  // namespace

TextBudget MachineTextBudget() {
  const uint64_t memory = platform::PhysicalMemoryBytes();
  const uint64_t addressSpace = platform::AddressSpaceLimitBytes();
  // Where the system does not say, a budget a small machine holds.
  constexpr uint64_t kUnknownMemoryBudget = uint64_t{1} << 30;
  uint64_t bytes = memory == 0 ? kUnknownMemoryBudget : memory / kMemoryPerTextByte;
  if (addressSpace != 0) bytes = std::min(bytes, addressSpace / kMemoryPerTextByte);
  return {bytes, memory, addressSpace};
}

std::string MemoryLimit(const TextBudget& budget) {
  if (AddressSpaceBinds(budget)) {
    return "the address-space limit of " + Bytes(budget.addressSpace) + " (ulimit -v)";
  }
  if (budget.memory != 0) return "the machine's " + Bytes(budget.memory) + " of memory";
  return "";
}

void EndOnOutOfMemory(const char* program) {
  static std::string line;
  const std::string limit = MemoryLimit(MachineTextBudget());
  line = std::string(program) + ": ran out of memory" + (limit.empty() ? "" : " within " + limit) +
         "\n";
  std::set_new_handler([] {
    // What the display printed so far stays whole; nothing else may allocate from here.
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    std::_Exit(EXIT_FAILURE);
  });
}

std::string ReadText(const std::string& path, std::string_view what, const TextBudget& budget,
                     std::string& bytes) {
  const std::string named = std::string(what) + " " + path;
  std::error_code error;
  const fs::file_status link = fs::symlink_status(path, error);
  if (!fs::exists(link)) {
    return "cannot read " + named + ": " +
           (error ? error.message() : std::string("No such file or directory"));
  }
  const fs::file_status target = fs::status(path, error);
  const std::string is = fs::is_symlink(link) ? " is a link to " : " is ";
  if (!fs::exists(target)) return named + " is a link to nothing";
  if (!fs::is_regular_file(target)) return named + is + KindOf(target) + ", not a text";
  const uintmax_t size = fs::file_size(path, error);
  if (error) return "cannot read " + named + ": " + error.message();
  // The budget, and what it is an eighth of.
  std::string allowed = "the " + Bytes(budget.bytes) + " allowed";
  if (AddressSpaceBinds(budget)) {
    allowed = "the " + Bytes(budget.bytes) +
              " of text a run may still read within this process's address-space limit (an "
              "eighth of its " +
              Bytes(budget.addressSpace) + ", ulimit -v, for the copies the answer check makes)";
  } else if (budget.memory != 0) {
    allowed = "the " + Bytes(budget.bytes) +
              " of text a run may still read on this machine (an eighth of its " +
              Bytes(budget.memory) + " of memory, for the copies the answer check makes)";
  }
  if (size > budget.bytes) return named + " is " + Bytes(size) + ", more than " + allowed;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "cannot read " + named + ": " + std::strerror(errno);
  bytes.assign(size, '\0');
  errno = 0;
  size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  // On to the end, past what the size said: a file of /proc or /sys says 0 or a page.
  bool over = false;
  if (got == size && std::ferror(file) == 0) {
    char chunk[1 << 16];
    for (size_t more; !over && (more = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
      over = got + more > budget.bytes;
      if (!over) bytes.append(chunk, more);
      got += more;
    }
  }
  const bool failed = std::ferror(file) != 0;
  const int reason = errno;
  std::fclose(file);
  if (failed) {
    return "cannot read " + named + ": " + (reason != 0 ? std::strerror(reason) : "a read failed");
  }
  if (over) return named + " goes on past its size, and past " + allowed;
  // A size that moved while the file was read says it changed: a file cut short is refused,
  // one that grew is taken as it was when its size was read. A size that stayed is no length.
  const uintmax_t sizeAfter = fs::file_size(path, error);
  const bool changed = !error && sizeAfter != size;
  if (changed && got < size) return named + " changed while it was read";
  bytes.resize(changed ? size : got);
  return "";
}

std::string LoadCorpora(const std::string& directory, const TextBudget& budget,
                        std::vector<Corpus>& corpora) {
  const std::string rebuild = " (compare/corpora/make.sh rebuilds the corpora)";
  const std::string manifestPath = directory + "/MANIFEST";
  std::string manifest;
  // A file that is not there, or differs, is what make.sh mends; a file of another kind is not.
  const auto mended = [&](const std::string& wrong) {
    // Relies on the opening words of ReadText's messages: rewording them there would drop the hint
    // here.
    return wrong.rfind("cannot read ", 0) == 0 ? wrong + rebuild : wrong;
  };
  if (const std::string wrong =
          ReadText(manifestPath, "manifest", {.bytes = kManifestBytes, .memory = 0}, manifest);
      !wrong.empty()) {
    return mended(wrong);
  }
  std::map<std::string, std::string> sums;
  if (const std::string wrong = ParseManifest(manifest, sums); !wrong.empty()) {
    return manifestPath + ": " + wrong;
  }
  // Emptied only once the manifest has parsed. A failure further down leaves the corpora accepted
  // so far in place, so the result counts only when "" is returned.
  corpora.clear();
  TextBudget left = budget;
  for (const CorpusFile& listed : kCorpusFiles) {
    const std::string file(listed.file);
    const auto sum = sums.find(file);
    if (sum == sums.end()) return manifestPath + " does not list " + file;
    const std::string path = directory + "/" + file;
    Corpus corpus{std::string(listed.name), ""};
    if (const std::string wrong = ReadText(path, "corpus", left, corpus.bytes); !wrong.empty()) {
      return mended(wrong);
    }
    // Cannot wrap below zero, since ReadText refuses a text larger than what is left: of 100
    // bytes, a 60-byte text leaves 40, and a 50-byte one is then refused.
    left.bytes -= corpus.bytes.size();
    if (Sha256Hex(corpus.bytes) != sum->second) {
      return "corpus " + path + " does not match its checksum in MANIFEST" + rebuild;
    }
    corpora.push_back(std::move(corpus));
  }
  return "";
}

}  // namespace compare
