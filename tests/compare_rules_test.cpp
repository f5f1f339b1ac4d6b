// The comparison's rules that need no timing: the corpora's checksums, the refusal of a figure
// faster than the scans that bound it, and the workloads' promises about their patterns.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "compare/harness/answer_check.hpp"
#include "compare/harness/facts.hpp"
#include "compare/harness/json.hpp"
#include "compare/harness/reporting.hpp"
#include "compare/workloads/corpora.hpp"
#include "compare/workloads/sha256.hpp"
#include "compare/workloads/workloads.hpp"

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

// Refused: a search whose median rate is more than 10% above the fastest scan of a text near
// the length it reads, of any corpus; a first match early in a long text is held to the scans
// of short texts, which run from the first-level cache, and one with no scan near is not judged.
TEST(CompareRulesTest, FasterThanTheRooflineIsRefused) {
  constexpr double kMiB = 1 << 20;
  using compare::BenchmarkFamily;
  const auto scan = [](const char* name, double length, double rate) {
    return compare::Figure{.runName = name,
                           .family = BenchmarkFamily::kRoofline,
                           .engine = "read",
                           .textLength = length,
                           .bytesPerCall = length,
                           .bytesPerSecond = rate};
  };
  const auto search = [](const char* name, const char* engine, double read, double rate) {
    return compare::Figure{.runName = name,
                           .family = BenchmarkFamily::kCorpus,
                           .engine = engine,
                           .textLength = kMiB,
                           .bytesPerCall = read,
                           .bytesPerSecond = rate};
  };
  const std::vector<compare::Figure> figures = {
      scan("memchr/english/1M", kMiB, 70e9),
      scan("read/english/1M", kMiB, 60e9),
      scan("read/german/1M", kMiB, 10e9),
      scan("read/english/4K", 4096, 130e9),
      scan("read/english/256", 256, 8e9),
      // Shorter scans cost more to call than to read, and bound nothing.
      scan("read/english/64", 64, 1e9),
      // Two repetitions, the median within the margin of the memchr scan.
      search("memmem/english", "memmem", kMiB, 20e9),
      search("memmem/english", "memmem", kMiB, 76e9),
      // An answer at the text's end, returned without reading it, at any length.
      search("cheat/english/1M", "cheat", kMiB, 2.6e15),
      search("cheat/english/256", "cheat", 256, 2.6e15),
      // A match 3.6 KiB in, found at cache speed: held to the 4 KiB scan, and let through.
      search("sse2/english/first", "sse2", 3600, 120e9),
      // The german scan was slow, but english's of the same length bounds it too.
      search("sse2/german/many", "sse2", kMiB, 80e9),
      // A match 20 KiB in: no scan of a text near that long, so nothing to judge it by.
      search("sse2/english/common", "sse2", 20000, 90e9),
      search("sse2/english/early", "sse2", 40, 2e9),
  };
  struct Expected {
    const char* runName;
    const char* bound;  // "" for none
    bool refused;
  };
  const Expected expected[] = {
      {"memmem/english", "memchr/english/1M", false},
      {"cheat/english/1M", "memchr/english/1M", true},
      {"cheat/english/256", "read/english/256", true},
      {"sse2/english/first", "read/english/4K", false},
      {"sse2/german/many", "memchr/english/1M", true},
      {"sse2/english/common", "", false},
      {"sse2/english/early", "", false},
  };
  const std::vector<compare::RooflineVerdict> verdicts = compare::RooflineVerdicts(figures);
  ASSERT_EQ(verdicts.size(), std::size(expected));
  for (size_t i = 0; i < verdicts.size(); ++i) {
    const compare::RooflineVerdict& verdict = verdicts[i];
    EXPECT_EQ(verdict.runName, expected[i].runName);
    EXPECT_EQ(verdict.bound, expected[i].bound) << verdict.runName;
    EXPECT_EQ(verdict.refused, expected[i].refused) << verdict.runName;
    EXPECT_EQ(verdict.line.empty(), !expected[i].refused) << verdict.runName;
  }
  EXPECT_NE(verdicts[1].line.find("cheat/english/1M (engine cheat)"), std::string::npos)
      << verdicts[1].line;
  EXPECT_NE(verdicts[1].line.find("memchr/english/1M"), std::string::npos) << verdicts[1].line;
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

// What the library writes raw into its JSON, the program's own JSON never holds.
TEST(CompareRulesTest, JsonStringsEscapeEveryControlByte) {
  EXPECT_EQ(compare::JsonString("a\"\\\x01\n\x1f\x7f\xd0\xbf"),
            "\"a\\\"\\\\\\u0001\\u000a\\u001f\\u007f\xd0\xbf\"");
}

// A byte read where the compiler cannot drop it, for the read that must fault.
void ReadByte(const char* at) {
  volatile char byte = *at;
  (void)byte;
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
      EXPECT_DEATH(ReadByte(search->text + text.size() + 1), "") << name;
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
