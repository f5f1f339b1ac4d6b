// The comparison's rules that need no timing: the corpora's checksums, how needles are shown, and
// the workloads' promises about their patterns.
#include <gtest/gtest.h>
#include <unistd.h>  // pipe, write: whether a byte past a page's end may be read

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "compare/harness/answer_check.hpp"
#include "compare/harness/facts.hpp"
#include "compare/workloads/corpora.hpp"
#include "compare/workloads/sha256.hpp"
#include "compare/workloads/workloads.hpp"
#include "tests/support/address_sanitizer.hpp"

namespace {

// The standard's test messages, and the block edges of the padding: 55 bytes take one block,
// 56 two, 64 two.
TEST(CompareRulesTest, Sha256) {
  struct Row {
    std::string bytes;
    const char* digest;
  };
  const Row rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(compare::Sha256Hex(row.bytes), row.digest) << row.bytes.size() << " bytes";
  }
}

// A folder of corpora made by the test, each file holding its own name.
class CorporaFolder : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("compare_rules_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::ofstream manifest(folder_ / "MANIFEST");
    for (const compare::CorpusFile& corpus : compare::kCorpusFiles) {
      const std::string file(corpus.file);
      Write(file, file);
      manifest << compare::Sha256Hex(file) << "  " << file << "\n";
    }
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void Write(const std::string& file, const std::string& bytes) {
    std::ofstream(folder_ / file, std::ios::binary) << bytes;
  }
  std::string Load(compare::TextBudget budget = compare::MachineTextBudget()) {
    std::vector<compare::Corpus> corpora;
    return compare::LoadCorpora(folder_.string(), budget, corpora);
  }

  std::filesystem::path folder_;
};

// The program measures every corpus the committed folder records, in the MANIFEST's order: a
// corpus dropped from the program's list, or added to the folder alone, is caught here.
TEST(CompareRulesTest, LoadsEveryCommittedCorpus) {
  std::ifstream manifest(std::filesystem::path(SEARCHBENCH_CORPORA_DIR) / "MANIFEST");
  std::vector<std::string> recorded;
  for (std::string line; std::getline(manifest, line);) {
    const size_t name = line.find("  ");
    ASSERT_NE(name, std::string::npos) << line;
    const std::string file = line.substr(name + 2);
    recorded.push_back(file.substr(0, file.rfind('.')));
  }
  ASSERT_FALSE(recorded.empty());
  std::vector<compare::Corpus> corpora;
  ASSERT_EQ(compare::LoadCorpora(SEARCHBENCH_CORPORA_DIR, compare::MachineTextBudget(), corpora),
            "");
  std::vector<std::string> loaded;
  for (const compare::Corpus& corpus : corpora) loaded.push_back(corpus.name);
  EXPECT_EQ(loaded, recorded);
}

TEST_F(CorporaFolder, LoadsWhatTheManifestRecords) {
  std::vector<compare::Corpus> corpora;
  ASSERT_EQ(compare::LoadCorpora(folder_.string(), compare::MachineTextBudget(), corpora), "");
  ASSERT_EQ(corpora.size(), std::size(compare::kCorpusFiles));
  EXPECT_EQ(corpora[0].name, "english");
  EXPECT_EQ(corpora[0].bytes, "english.txt");
}

TEST_F(CorporaFolder, RefusesAChangedMissingOrUnlistedCorpus) {
  struct Row {
    const char* change;
    std::function<void()> make;
    std::string expected;  // a piece of the one line
    compare::TextBudget budget = {.bytes = 1 << 20, .memory = 8 << 20};
  };
  const Row rows[] = {
      {"changed", [&] { Write("german.txt", "German.txt"); }, "does not match its checksum"},
      {"missing", [&] { std::filesystem::remove(folder_ / "german.txt"); }, "cannot read corpus"},
      {"unlisted",
       [&] { Write("MANIFEST", compare::Sha256Hex("english.txt") + "  english.txt\n"); },
       "does not list german.txt"},
      {"no manifest", [&] { std::filesystem::remove(folder_ / "MANIFEST"); }, "cannot read"},
      {"malformed manifest", [&] { Write("MANIFEST", "german.txt\n"); },
       "is not a checksum and a name"},
      // The texts read together, not each alone, are held to the budget: after english.txt and
      // german.txt (each file holds its name), 9 of the 30 bytes are left.
      {"over the budget",
       [] {},
       "corpus " + (folder_ / "russian.txt").string() +
           " is 11 bytes, more than the 9 bytes of text a run may still read on this machine (an "
           "eighth of its 240 bytes of memory",
       {.bytes = 30, .memory = 240}},
  };
  for (const Row& row : rows) {
    SetUp();
    row.make();
    const std::string line = Load(row.budget);
    EXPECT_NE(line.find(row.expected), std::string::npos) << row.change << ": " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << row.change;
  }
}

// Texts of any length are read, and a manifest written with Windows line ends.
TEST_F(CorporaFolder, ReadsAnyLengthAndEitherLineEnd) {
  Write("english.txt", "");
  Write("german.txt", "g");
  std::string manifest;
  for (const compare::CorpusFile& corpus : compare::kCorpusFiles) {
    const std::string file(corpus.file);
    std::ifstream in(folder_ / file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    manifest += compare::Sha256Hex(bytes) + "  " + file + "\r\n";
  }
  Write("MANIFEST", manifest);
  std::vector<compare::Corpus> corpora;
  ASSERT_EQ(compare::LoadCorpora(folder_.string(), compare::MachineTextBudget(), corpora), "");
  EXPECT_EQ(corpora[0].bytes, "");
  EXPECT_EQ(corpora[1].bytes, "g");
}

// A file is read to its end whatever its size says: a file of /proc says 0, one of /sys a page.
TEST(CompareRulesTest, ReadsAFileToItsEndWhateverItsSizeSays) {
  struct Row {
    const char* path;
    const char* start;  // how its text begins
  };
  const Row rows[] = {{"/proc/self/status", "Name:\t"}, {"/sys/devices/system/cpu/online", "0"}};
  for (const Row& row : rows) {
    if (!std::filesystem::exists(row.path)) {
      std::printf("no %s here: not read\n", row.path);
      continue;
    }
    std::string bytes;
    EXPECT_EQ(compare::ReadText(row.path, "text", compare::MachineTextBudget(), bytes), "")
        << row.path;
    ASSERT_FALSE(bytes.empty()) << row.path;
    EXPECT_EQ(bytes.rfind(row.start, 0), 0u) << row.path << ": " << bytes;
    EXPECT_EQ(bytes.back(), '\n') << row.path << ": cut short";
  }
  // Past the budget, whatever its size said.
  std::string bytes;
  const std::string line =
      compare::ReadText("/proc/self/status", "text", {.bytes = 16, .memory = 128}, bytes);
  EXPECT_EQ(line,
            "text /proc/self/status goes on past its size, and past the 16 bytes of text a "
            "run may still read on this machine (an eighth of its 128 bytes of memory, for "
            "the copies the answer check makes)");
}

// The process's address-space limit bounds the texts where it is below the machine's memory, and
// the refusal names it.
TEST(CompareRulesTest, TheAddressSpaceLimitBoundsTheTexts) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "rules_limit.txt";
  std::ofstream(path) << std::string(100, 'x');
  struct Row {
    compare::TextBudget budget;
    const char* limit;  // what MemoryLimit says
    const char* line;   // a piece of ReadText's refusal
  };
  const Row rows[] = {
      {{.bytes = 64, .memory = 1 << 20, .addressSpace = 512},
       "the address-space limit of 512 bytes (ulimit -v)",
       "is 100 bytes, more than the 64 bytes of text a run may still read within this process's "
       "address-space limit (an eighth of its 512 bytes, ulimit -v"},
      {{.bytes = 64, .memory = 512, .addressSpace = 1 << 20},
       "the machine's 512 bytes of memory",
       "(an eighth of its 512 bytes of memory"},
      {{.bytes = 64, .memory = 0, .addressSpace = 512},
       "the address-space limit of 512 bytes (ulimit -v)",
       "within this process's address-space limit"},
      {{.bytes = 64, .memory = 0}, "", "is 100 bytes, more than the 64 bytes allowed"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(compare::MemoryLimit(row.budget), row.limit);
    std::string bytes;
    const std::string line = compare::ReadText(path.string(), "text", row.budget, bytes);
    EXPECT_NE(line.find(row.line), std::string::npos) << line;
  }
  std::filesystem::remove(path);
}

// An allocation that fails ends the program with one line naming the limit, not an abort.
TEST(CompareRulesTest, RunningOutOfMemoryIsOneLine) {
  if (address_sanitizer::kOn) GTEST_SKIP() << "the address sanitizer's allocator reports it";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        compare::EndOnOutOfMemory("rules");
        // More than any machine has, less than the allocator refuses without asking.
        std::string huge(size_t{1} << 60, 'x');
        std::printf("%c", huge[1]);
      },
      testing::ExitedWithCode(1), "^rules: ran out of memory within the ");
}

// A needle is shown as the bytes it is where they are readable text, and escaped where they are
// not, so that no label can move a terminal's cursor or break the JSON it is written into.
TEST(CompareRulesTest, NeedlesAreShownSafely) {
  struct Row {
    std::string needle;
    const char* shown;
  };
  const Row rows[] = {
      {"the quick", "the quick"},
      {"say \"hi\" \\ back", "say \\\"hi\\\" \\\\ back"},
      {"line\nend\t\x7f", "line\\x0aend\\x09\\x7f"},
      {std::string("zero\0byte", 9), "zero\\x00byte"},
      {"\xd0\xbf\xd1\x80\xd0\xb8", "\xd0\xbf\xd1\x80\xd0\xb8"},  // Cyrillic, kept
      {"\xe4\xb8\xad", "\xe4\xb8\xad"},                          // a Chinese character
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},                     // a C1 control, escaped
      {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong form
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xff\xfe", "\\xff\\xfe"},
      {std::string(40, 'a'), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},  // cut at 32 bytes
      // A character cut in two at the 32nd byte is shown as the byte it leaves.
      {std::string(31, 'a') + "\xd0\xbf", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\\xd0"},
  };
  for (const Row& row : rows) EXPECT_EQ(compare::EscapedNeedle(row.needle), row.shown) << row.shown;
}

// Whether the byte at `at` may be read, asked of the system: a write from it into a pipe fails
// with EFAULT where a read would fault, which leaves the sanitizers nothing to report.
bool Readable(const char* at) {
  int ends[2];
  if (pipe(ends) != 0) return true;
  const bool written = write(ends[1], at, 1) == 1;
  const int error = errno;
  close(ends[0]);
  close(ends[1]);
  return written || error != EFAULT;
}

// Each kind keeps its promise on a real text and on the texts of a few byte values: the rare
// pattern occurs once, in the text's last quarter; the absent one nowhere, case ignored or not;
// the many and dense kinds are there every few bytes; the start and early ones first match in
// the text's first 64 bytes and first KiB. A text placed at a page's end ends right before a page
// that faults.
TEST(CompareRulesTest, PatternsKeepTheirKind) {
  // Words of random letters, the same on every run: a 16-byte piece of it occurs once.
  std::string prose;
  uint32_t state = 1;
  while (prose.size() < (1u << 20)) {
    state = state * 1664525 + 1013904223;
    prose += (state >> 24) % 6 == 0 ? ' ' : static_cast<char>('a' + (state >> 16) % 26);
  }
  std::vector<compare::Corpus> corpora;
  for (const compare::CorpusFile& corpus : compare::kCorpusFiles) {
    corpora.push_back({std::string(corpus.name), prose});
  }
  for (const compare::CorpusWorkload& workload :
       compare::CorpusWorkloads(corpora, compare::kGrownTextLengths[0])) {
    const std::optional<compare::Search>& search = workload.search->Get();
    ASSERT_TRUE(search.has_value());
    const std::string_view text(search->text, search->textLength);
    const std::string_view pattern(search->pattern, search->patternLength);
    const int64_t first = compare::ReferenceFind(text, pattern, compare::Folding::kExact);
    const int64_t count = compare::ReferenceCount(text, pattern, compare::Folding::kExact);
    const std::string name = compare::BenchmarkName({.family = compare::BenchmarkFamily::kCorpus,
                                                     .engine = "any",
                                                     .corpus = workload.corpus,
                                                     .mode = workload.mode,
                                                     .kind = workload.kind,
                                                     .placement = workload.placement,
                                                     .needleLength = pattern.size(),
                                                     .textLength = text.size()});
    ASSERT_EQ(text.size(), workload.textLength) << name;
    ASSERT_EQ(search->text[text.size()], '\0') << name;
    if (workload.placement == compare::Placement::kPageEnd) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(search->text + text.size() + 1) % 4096, 0u) << name;
      EXPECT_TRUE(Readable(search->text + text.size())) << name;
      EXPECT_FALSE(Readable(search->text + text.size() + 1)) << name;
    }
    if (workload.kind == compare::Kind::kStart || workload.kind == compare::Kind::kEarly) {
      EXPECT_GE(first, 0) << name;
      EXPECT_LT(first, workload.kind == compare::Kind::kStart ? 64 : 1024) << name;
    } else if (workload.kind == compare::Kind::kDense) {
      EXPECT_GE(count, static_cast<int64_t>(text.size() / (3 * pattern.size()))) << name;
    } else if (workload.kind == compare::Kind::kAbsent) {
      EXPECT_EQ(first, -1) << name;
      // The capitalised pattern is as long as the pattern, zero bytes and all.
      const std::string_view capital(search->capitalPattern, pattern.size());
      for (const auto folding : {compare::Folding::kAsciiCase, compare::Folding::kEveryByte,
                                 compare::Folding::kFirstByte}) {
        EXPECT_EQ(compare::ReferenceFind(text, capital, folding), -1) << name;
      }
    } else if (workload.kind == compare::Kind::kMany) {
      EXPECT_GE(count, static_cast<int64_t>(text.size() / (4 * pattern.size() + 64))) << name;
    } else if (workload.kind == compare::Kind::kRare && workload.corpus == "english" &&
               text.size() >= 4096 && pattern.size() >= 16) {
      EXPECT_EQ(count, 1) << name;
      EXPECT_GE(first, static_cast<int64_t>(text.size() / 4 * 3)) << name;
    }
  }
}

}  // namespace
