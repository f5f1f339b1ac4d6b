// The roofline: the read reads every byte of its text and none outside it, in every instruction
// set and at every length; the bytes a search must read; and the refusal of a search faster
// than the read, planted against the read itself.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/harness/benchmarks.hpp"
#include "compare/harness/reporting.hpp"
#include "compare/harness/roofline_read.hpp"
#include "compare/harness/roofline_rule.hpp"
#include "platform/processor.hpp"
#include "tests/support/guarded_buffer.hpp"

namespace {

using compare::Mode;

struct ReadOfSet {
  platform::VectorIsa isa;
  unsigned char (*read)(const char*, size_t, uint64_t);
};
constexpr ReadOfSet kReads[] = {{platform::VectorIsa::kSse2, compare::ReadSse2},
                                {platform::VectorIsa::kAvx2, compare::ReadAvx2},
                                {platform::VectorIsa::kAvx512, compare::ReadAvx512}};

// A text of zero bytes with one byte set: a read that skips it, or reads a byte outside the
// text, says so. The text lies right before a guard page and right after one in turn, at every
// length to past four registers of the widest set and across a step's every remainder.
TEST(CompareRooflineTest, TheReadReadsEveryByteAndNoOther) {
  constexpr size_t kPages = 4;
  GuardedBuffer buffer(kPages);
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= 600; ++length) lengths.push_back(length);
  for (const size_t length : {size_t{4095}, size_t{4096}, size_t{9000}, kPages * 4096}) {
    lengths.push_back(length);
  }
  for (const ReadOfSet& set : kReads) {
    if (!platform::IsaUsable(set.isa)) {
      std::printf("this machine has no %s: its read is not checked\n",
                  platform::IsaName(set.isa));
      continue;
    }
    for (const size_t length : lengths) {
      std::string text(length, '\0');
      for (const bool atEnd : {false, true}) {
        EXPECT_EQ(set.read(buffer.Place(text.data(), length, atEnd), length, 2), 0)
            << platform::IsaName(set.isa) << ", " << length << " zero bytes";
        // Every place of a short text; a few of each register's lanes of a long one.
        for (size_t at = 0; at < length; at += length <= 600 ? 1 : 61) {
          text[at] = static_cast<char>(0x80 >> (at % 8));
          const char* placed = buffer.Place(text.data(), length, atEnd);
          ASSERT_EQ(set.read(placed, length, 1), 0x80 >> (at % 8))
              << platform::IsaName(set.isa) << ", " << length << " bytes, byte " << at
              << (atEnd ? " before" : " after") << " the guard page";
          text[at] = '\0';
        }
      }
    }
  }
}

// What a search must read: up to the end of its match, or one byte a position left where a
// match could start; an absent needle about as long as the text has few.
TEST(CompareRooflineTest, WhatASearchMustRead) {
  struct Row {
    size_t n;
    size_t m;
    int64_t lastMatch;
    Mode mode;
    double mustRead;
  };
  const Row rows[] = {
      {4096, 16, 1000, Mode::kFirst, 1016},
      {4096, 16, -1, Mode::kFirst, 4081},
      {4096, 4096, -1, Mode::kFirst, 1},
      {4096, 4096, 0, Mode::kFirst, 4096},
      {1024, 1024, -1, Mode::kFirst, 1},
      {1100, 1024, -1, Mode::kFirst, 77},
      {1100, 1024, -1, Mode::kCount, 77},
      {1100, 1200, -1, Mode::kFirst, 0},
      // A count reads past its last match to where no other could start.
      {4096, 16, 1000, Mode::kCount, 4081},
      {4096, 1024, 3072, Mode::kCount, 4096},
      {4096, 1024, 2000, Mode::kCount, 3024 + 49},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(compare::MustRead(row.n, row.m, row.lastMatch, row.mode), row.mustRead)
        << row.n << " bytes, needle " << row.m << ", last match " << row.lastMatch;
  }
}

compare::TimedSearch Search(double nanoseconds, double readNanoseconds) {
  return {.runName = "Text/vector/my/first/absent:4096/text:4096/real_time",
          .engine = "vector",
          .bytesPerCall = 4096,
          .mustRead = 1,
          .nanoseconds = nanoseconds,
          .readNanoseconds = readNanoseconds};
}

// Refused: more than 10% faster than the read; 10% faster is noise. A search no read ran beside
// is not judged.
TEST(CompareRooflineTest, TheMarginsEdges) {
  struct Row {
    double nanoseconds;
    double readNanoseconds;
    bool refused;
  };
  const Row rows[] = {
      {100, 110, false}, {100, 110.1, true}, {100, 50, false}, {1, 1000, true}, {1, 0, false}};
  for (const Row& row : rows) {
    const compare::RooflineVerdict verdict =
        compare::Judged(Search(row.nanoseconds, row.readNanoseconds));
    EXPECT_EQ(verdict.refused, row.refused) << row.nanoseconds << " against " << row.readNanoseconds;
    EXPECT_EQ(verdict.line.empty(), !row.refused);
  }
  const compare::RooflineVerdict refused = compare::Judged(Search(1, 4));
  EXPECT_EQ(refused.line,
            "refused Text/vector/my/first/absent:4096/text:4096/real_time (engine vector): 1.00 "
            "ns a call is faster than the 4.00 ns a plain read of the 1 bytes it must read took "
            "beside it");
  EXPECT_DOUBLE_EQ(refused.boundBytesPerSecond, 4096 / 4e-9);
}

// A figure above the read, from an engine that remembers the answer it gave for the text it was
// given last, told by 65 bytes of it: the answer check, which gives it a text of other bytes for
// each probe, cannot tell, and only the read beside its loop does. The honest engine beside it,
// on the same search, is let through; the one that remembers is refused.
struct Remembers {
  static std::string Sample(const compare::Search& s) {
    std::string sample(s.text, 0);
    for (size_t i = 0; i < 64; ++i) sample += s.text[i * s.textLength / 64];
    return sample + s.text[s.textLength - 1];
  }
  int64_t operator()(const compare::Search& s) const {
    static const char* text = nullptr;
    static std::string sample;
    static int64_t answer = -1;
    std::string seen = Sample(s);
    if (s.text != text || seen != sample) {
      text = s.text;
      sample = std::move(seen);
      answer = static_cast<int64_t>(
          std::string_view(s.text, s.textLength).find(std::string_view(s.pattern, s.patternLength)));
    }
    return answer;
  }
};
struct Honest {
  int64_t operator()(const compare::Search& s) const {
    return static_cast<int64_t>(
        std::string_view(s.text, s.textLength).find(std::string_view(s.pattern, s.patternLength)));
  }
};

TEST(CompareRooflineTest, AFigureAboveTheReadIsRefused) {
  static const std::string text = [] {
    std::string words;
    while (words.size() < (1 << 20)) words += "the quick brown fox jumps over the lazy dog ";
    return words.substr(0, 1 << 20);
  }();
  static const std::string needle = "the quick red fox";
  const compare::Search search = {.text = text.c_str(),
                                  .textLength = text.size(),
                                  .pattern = needle.c_str(),
                                  .patternLength = needle.size(),
                                  .capitalPattern = needle.c_str()};
  const auto made = std::make_shared<compare::Lazy<std::optional<compare::Search>>>(
      [search] { return std::optional(search); });
  const auto facts = [](const char* engine) {
    return compare::BenchmarkFacts{.family = compare::BenchmarkFamily::kText,
                                   .engine = engine,
                                   .corpus = "planted",
                                   .mode = Mode::kFirst,
                                   .kind = compare::Kind::kAbsent,
                                   .needleLength = needle.size(),
                                   .textLength = text.size()};
  };
  compare::gTicksPerSecond = 1e9;
  compare::RegisterSearch<Honest>(facts("honest"), {}, made, Mode::kFirst);
  compare::RegisterSearch<Remembers>(facts("remembers"), {}, made, Mode::kFirst);
  int argc = 2;
  char program[] = "compare_roofline_test";
  char minTime[] = "--benchmark_min_time=0.01";
  char* argv[] = {program, minTime, nullptr};
  benchmark::Initialize(&argc, argv);
  compare::RecordingReporter recorder(nullptr);
  ASSERT_EQ(benchmark::RunSpecifiedBenchmarks(&recorder, "^Text/[a-z]+/planted/"), 2u);
  std::map<std::string, compare::Summary> summaries;
  for (const auto& [run, repetitions] : recorder.RepetitionsByRun()) {
    summaries.emplace(run, compare::Summarize(repetitions));
  }
  const std::vector<compare::RooflineVerdict> verdicts =
      compare::RooflineVerdicts(summaries, recorder.RunNames());
  ASSERT_EQ(verdicts.size(), 2u);
  EXPECT_EQ(verdicts[0].runName, "Text/honest/planted/first/absent:17/text:1048576/real_time");
  EXPECT_EQ(verdicts[0].mustRead, static_cast<double>(text.size() - needle.size() + 1));
  EXPECT_GT(verdicts[0].readNanoseconds, 0);
  EXPECT_FALSE(verdicts[0].refused) << verdicts[0].readNanoseconds << " ns for the read";
  EXPECT_TRUE(verdicts[1].refused) << verdicts[1].readNanoseconds << " ns for the read";
  EXPECT_NE(verdicts[1].line.find("(engine remembers)"), std::string::npos) << verdicts[1].line;
  benchmark::ClearRegisteredBenchmarks();
}

}  // namespace
