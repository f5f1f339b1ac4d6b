// The comparison's rules that need no timing: the corpora's checksums, the refusal of a figure
// faster than the scans that bound it, and the workloads' promises about their patterns.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compare/harness/answer_check.hpp"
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
    for (const std::string& file : compare::kCorpusFiles) {
      Write(file, file);
      manifest << compare::Sha256Hex(file) << "  " << file << "\n";
    }
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void Write(const std::string& file, const std::string& bytes) {
    std::ofstream(folder_ / file, std::ios::binary) << bytes;
  }
  std::string Load() {
    std::vector<compare::Corpus> corpora;
    return compare::LoadCorpora(folder_.string(), corpora);
  }

  std::filesystem::path folder_;
};

TEST_F(CorporaFolder, LoadsWhatTheManifestRecords) {
  std::vector<compare::Corpus> corpora;
  ASSERT_EQ(compare::LoadCorpora(folder_.string(), corpora), "");
  ASSERT_EQ(corpora.size(), compare::kCorpusFiles.size());
  EXPECT_EQ(corpora[0].name, "english");
  EXPECT_EQ(corpora[0].bytes, "english.txt");
}

TEST_F(CorporaFolder, RefusesAChangedMissingOrUnlistedCorpus) {
  struct Row {
    const char* change;
    std::string expected;  // a piece of the one line
  };
  const Row rows[] = {
      {"changed", "does not match its checksum"},
      {"missing", "cannot read corpus"},
      {"unlisted", "does not list german.txt"},
      {"no manifest", "cannot read"},
      {"malformed manifest", "is not a checksum and a name"},
  };
  for (const Row& row : rows) {
    SetUp();
    const std::string change = row.change;
    if (change == "changed") Write("german.txt", "German.txt");
    if (change == "missing") std::filesystem::remove(folder_ / "german.txt");
    if (change == "unlisted") {
      std::ofstream manifest(folder_ / "MANIFEST");
      manifest << compare::Sha256Hex("english.txt") << "  english.txt\n";
    }
    if (change == "no manifest") std::filesystem::remove(folder_ / "MANIFEST");
    if (change == "malformed manifest") Write("MANIFEST", "german.txt\n");
    const std::string line = Load();
    EXPECT_NE(line.find(row.expected), std::string::npos) << row.change << ": " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << row.change;
  }
}

// Refused: a search whose median rate is more than 10% above the fastest scan of a text near
// the length it reads, of any corpus; a first match early in a long text is held to the scans
// of short texts, which run from the first-level cache, and one with no scan near is not judged.
TEST(CompareRulesTest, FasterThanTheRooflineIsRefused) {
  constexpr double kMiB = 1 << 20;
  const std::vector<compare::Figure> figures = {
      {"Roofline/memchr/english/text:1048576", 70e9, kMiB},
      {"Roofline/read/english/text:1048576", 60e9, kMiB},
      {"Roofline/read/german/text:1048576", 10e9, kMiB},
      {"Roofline/read/english/text:4096", 130e9, 4096},
      {"Roofline/read/english/text:256", 8e9, 256},
      // Two repetitions, the median within the margin of the memchr scan.
      {"Corpus/memmem/english/first/rare:16/text:1048576", 20e9, kMiB},
      {"Corpus/memmem/english/first/rare:16/text:1048576", 76e9, kMiB},
      // An answer at the text's end, returned without reading it, at any length.
      {"Corpus/cheat/english/first/rare:16/text:1048576", 2.6e15, kMiB},
      {"Corpus/cheat/english/first/rare:16/text:256", 2.6e15, 256},
      // A match 3.6 KiB in, found at cache speed: held to the 4 KiB scan, and let through.
      {"Corpus/sse2/english/first/rare:16/text:1048576", 120e9, 3600},
      // The german scan was slow, but english's of the same length bounds it too.
      {"Corpus/sse2/german/count/many:16/text:1048576", 80e9, kMiB},
      // A match 20 KiB in: no scan of a text near that long, so nothing to judge it by.
      {"Corpus/sse2/english/first/common:16/text:1048576", 90e9, 20000},
  };
  const std::vector<std::string> refused = compare::FasterThanRoofline(figures);
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_NE(refused[0].find("Corpus/cheat/english/first/rare:16/text:1048576 (engine cheat)"),
            std::string::npos)
      << refused[0];
  EXPECT_NE(refused[0].find("Roofline/memchr/english/text:1048576"), std::string::npos);
  EXPECT_NE(refused[1].find("Corpus/cheat/english/first/rare:16/text:256"), std::string::npos)
      << refused[1];
  EXPECT_NE(refused[2].find("Corpus/sse2/german/count/many:16/text:1048576"), std::string::npos)
      << refused[2];
}

// Each kind keeps its promise on a real text: the rare pattern occurs once, in the text's last
// quarter; the absent one nowhere, case ignored or not; the many kind is there every few bytes.
TEST(CompareRulesTest, PatternsKeepTheirKind) {
  // Words of random letters, the same on every run: a 16-byte piece of it occurs once.
  std::string prose;
  uint32_t state = 1;
  while (prose.size() < (1u << 20)) {
    state = state * 1664525 + 1013904223;
    prose += (state >> 24) % 6 == 0 ? ' ' : static_cast<char>('a' + (state >> 16) % 26);
  }
  std::vector<compare::Corpus> corpora;
  for (const std::string& file : compare::kCorpusFiles) {
    corpora.push_back({file.substr(0, file.find('.')), prose});
  }
  for (const compare::CorpusWorkload& workload : compare::CorpusWorkloads(corpora)) {
    if (workload.corpus != "english" || workload.search.textLength < 4096) continue;
    const std::string_view text(workload.search.text, workload.search.textLength);
    const std::string_view pattern(workload.search.pattern, workload.search.patternLength);
    const int64_t first = compare::ReferenceFind(text, pattern, compare::Folding::kExact);
    const int64_t count = compare::ReferenceCount(text, pattern, compare::Folding::kExact);
    const std::string name = workload.Name();
    if (workload.kind == "absent") {
      EXPECT_EQ(first, -1) << name;
      for (const auto folding : {compare::Folding::kAsciiCase, compare::Folding::kEveryByte,
                                 compare::Folding::kFirstByte}) {
        EXPECT_EQ(compare::ReferenceFind(text, workload.search.capitalPattern, folding), -1)
            << name;
      }
    } else if (workload.kind == "many") {
      EXPECT_GE(count, static_cast<int64_t>(text.size() / (4 * pattern.size() + 64))) << name;
    } else if (workload.kind == "rare" && pattern.size() >= 16) {
      EXPECT_EQ(count, 1) << name;
      EXPECT_GE(first, static_cast<int64_t>(text.size() / 4 * 3)) << name;
    }
  }
}

}  // namespace
