// The work each search does on the report's calls, as its reads of the text and the pattern,
// held to what its algorithm reads. A routine that keeps every answer right while it does more
// work, such as a Boyer-Moore search whose every shift is 1, fails here and nowhere else.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "driver/corpus.hpp"
#include "search/search.hpp"
#include "tests/support/read_trace.hpp"
#include "search/models/work_model.hpp"

namespace {

using read_trace::Pages;
using read_trace::Trace;
using work_model::Work;

constexpr size_t kPattern = 1;  // the text's pages are traced first

// Text and pattern as a search is handed them, each at the start of traced pages of its own,
// with the lengths measured before the trace.
struct Input {
  const char* text;
  int32_t textLength;
  const char* pattern;
  int32_t patternLength;
};

int64_t OffsetIn(const char* text, const char* found) {
  return found == nullptr ? -1 : found - text;
}

// What the trace shows of the work, in the model's units.
struct Counted {
  int64_t textReads = 0;
  int64_t patternReads = 0;
  int64_t windows = 0;
};

// A Boyer-Moore window is compared from its last byte leftwards, and the next window's last
// byte lies right of every byte of it: so a window begins with each text read that lies right
// of the text read before it, and only there. A byte read again is no new window.
Counted Count(const Trace& trace) {
  Counted counted;
  int64_t previous = -1;
  for (const read_trace::Read& read : trace.reads) {
    if (read.region == kPattern) {
      ++counted.patternReads;
      continue;
    }
    ++counted.textReads;
    if (read.offset > previous) ++counted.windows;
    previous = read.offset;
  }
  return counted;
}

// Whether the traced reads are the algorithm's, give or take one per slow step. There a
// compiler may read a byte again that it did not keep in a register (the sanitizer build looks
// a window's mismatched byte up again for its shift) or take one from a read it already made
// (Clang takes InstrCi's second byte from its pair); elsewhere every read is a step of the
// algorithm. The pattern has only an upper bound, since a compiler may keep its bytes. Work
// that a fault adds comes per window or per position: four times the windows for a Boyer-Moore
// search whose every shift is 1, twice the reads for a scan that reads each position twice.
testing::AssertionResult DoesTheWorkOf(const Trace& trace, const Work& model) {
  if (trace.cutShort) {
    return testing::AssertionFailure()
           << "stopped after " << trace.reads.size() << " reads; the algorithm makes "
           << model.textReads << " of the text";
  }
  const Counted counted = Count(trace);
  const int64_t slack = model.slowSteps;
  const bool textOff =
      counted.textReads < model.textReads - slack || counted.textReads > model.textReads + slack;
  const bool patternOff = counted.patternReads > model.patternReads + slack;
  const bool windowsOff = model.windows > 0 && counted.windows != model.windows;
  testing::AssertionResult result = textOff || patternOff || windowsOff
                                        ? testing::AssertionFailure()
                                        : testing::AssertionSuccess();
  const auto mark = [](bool off) { return off ? " (off)" : ""; };
  result << counted.textReads << " reads of the text" << mark(textOff) << ", the algorithm's "
         << model.textReads << " give or take " << slack << "; " << counted.patternReads
         << " of the pattern" << mark(patternOff) << ", at most " << model.patternReads + slack;
  if (model.windows > 0) {
    result << "; " << counted.windows << " windows examined" << mark(windowsOff)
           << ", the algorithm's " << model.windows;
  }
  return result;
}

// Traces search on text and pattern; gives its answer in found.
Trace TraceSearch(const std::string& text, const std::string& pattern,
                  int64_t (*search)(const Input&), int64_t& found) {
  const Pages textPages(std::string_view(text.c_str(), text.size() + 1));
  const Pages patternPages(std::string_view(pattern.c_str(), pattern.size() + 1));
  const Input input = {textPages.Start(), static_cast<int32_t>(text.size()), patternPages.Start(),
                       static_cast<int32_t>(pattern.size())};
  return read_trace::TraceReads({&textPages, &patternPages}, [&] { found = search(input); });
}

// Each "ss" matches the pattern's last byte and fails one byte to its left, on a byte that
// "wings" lacks: the mismatch moves the window on by 4. A shift of 1 there examines 161 windows
// instead of 101; on the haystack such shifts are mostly 1 anyway.
std::string GlassesThenWings() {
  std::string text;
  for (int32_t i = 0; i < 20; ++i) text += "glass grass brass class ";
  return text + "wings";
}

int64_t Finstr(const Input& in) { return finstr(0, in.text, in.pattern); }
int64_t InStringLOffset(const Input& in) {
  return OffsetIn(in.text, InStringL(in.text, in.pattern));
}
template <int32_t Mode>
int64_t InstrCiOffset(const Input& in) {
  return OffsetIn(in.text, InstrCi(1, in.text, in.pattern, Mode));
}
int64_t BoyerMoore(const Input& in) {
  return BoyerMooreSearch(0, in.text, in.textLength, in.pattern, in.patternLength);
}

Work FinstrModel(const std::string& text, const std::string& pattern) {
  return work_model::FinstrWork(text, pattern, 0);
}
template <int32_t Mode>
Work InstrCiModel(const std::string& text, const std::string& pattern) {
  return work_model::InstrCiWork(text, pattern, Mode, 0);
}
Work BoyerMooreModel(const std::string& text, const std::string& pattern) {
  return work_model::BoyerMooreWork(text, pattern, 0);
}

struct Case {
  std::string name;
  std::string text;
  std::string pattern;
  int64_t (*search)(const Input&);  // its answer as an offset, -1 for none
  Work (*model)(const std::string& text, const std::string& pattern);
};

// The report's calls, both programs' long patterns, finstr and InStringL on the long pattern,
// whose verification runs their unrolled loops to the end, and Boyer-Moore where its mismatch
// rule matters. Every one finds its occurrence past offset 0, so finstr's 0 for none needs no
// translation.
const std::string kHaystack = corpus::kHaystack;
const Case kCases[] = {
    {"finstr", kHaystack, corpus::kShortPattern, Finstr, FinstrModel},
    {"finstr_61", kHaystack, corpus::kLongPattern61, Finstr, FinstrModel},
    {"InStringL", kHaystack, corpus::kShortPattern, InStringLOffset, work_model::InStringLWork},
    {"InStringL_61", kHaystack, corpus::kLongPattern61, InStringLOffset, work_model::InStringLWork},
    {"InstrCi_1s", kHaystack, corpus::kCapitalShortPattern, InstrCiOffset<1>, InstrCiModel<1>},
    {"InstrCi_2s", kHaystack, corpus::kCapitalShortPattern, InstrCiOffset<2>, InstrCiModel<2>},
    {"InstrCi_1L", kHaystack, corpus::kCapitalLongPattern, InstrCiOffset<1>, InstrCiModel<1>},
    {"InstrCi_2L", kHaystack, corpus::kCapitalLongPattern, InstrCiOffset<2>, InstrCiModel<2>},
    {"BoyerMoore_short", kHaystack, corpus::kShortPattern, BoyerMoore, BoyerMooreModel},
    {"BoyerMoore_61", kHaystack, corpus::kLongPattern61, BoyerMoore, BoyerMooreModel},
    {"BoyerMoore_39", kHaystack, corpus::kLongPattern39, BoyerMoore, BoyerMooreModel},
    {"BoyerMoore_mismatches", GlassesThenWings(), corpus::kShortPattern, BoyerMoore,
     BoyerMooreModel},
};

// Found by argument-dependent lookup: a failing case is named, not dumped as bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SearchWorkTest : public testing::TestWithParam<Case> {};

TEST_P(SearchWorkTest, ReadsWhatItsAlgorithmReads) {
  const Case& c = GetParam();
  const Work model = c.model(c.text, c.pattern);
  int64_t found = -2;
  const Trace trace = TraceSearch(c.text, c.pattern, c.search, found);
  EXPECT_EQ(found, model.found) << "the model and the routine disagree on the answer";
  const testing::AssertionResult verdict = DoesTheWorkOf(trace, model);
  EXPECT_TRUE(verdict);
  std::cout << c.name << ": " << verdict.message() << "\n";
}

INSTANTIATE_TEST_SUITE_P(ReportCalls, SearchWorkTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// A plain Boyer-Moore search whose answers are right and whose shifts are spoiled: every one 1,
// or 1 after a mismatch left of the last byte.
int64_t SpoiledBoyerMoore(const Input& in, bool everyShiftOne) {
  const int32_t m = in.patternLength;
  int32_t shift[256];
  for (int32_t& entry : shift) entry = m;
  for (int32_t i = 0; i < m - 1; ++i) shift[static_cast<uint8_t>(in.pattern[i])] = m - 1 - i;
  for (int32_t s = 0; s <= in.textLength - m;) {
    const uint8_t last = static_cast<uint8_t>(in.text[s + m - 1]);
    if (last != static_cast<uint8_t>(in.pattern[m - 1])) {
      s += everyShiftOne ? 1 : shift[last];
      continue;
    }
    int32_t j = m - 2;
    while (j >= 0 && in.text[s + j] == in.pattern[j]) --j;
    if (j < 0) return s;
    ++s;
  }
  return -1;
}

// The check is no check unless it fails searches that do more work for the same answers.
TEST(SearchWorkCheckTest, FailsSpoiledSearches) {
  struct Spoiled {
    const char* fault;
    std::string text;
    int64_t (*search)(const Input&);
    const char* expected;  // part of the failure
  };
  const Spoiled spoiled[] = {
      {"every shift 1", kHaystack, [](const Input& in) { return SpoiledBoyerMoore(in, true); },
       "windows examined (off)"},
      {"shift 1 after a mismatch left of the last byte", GlassesThenWings(),
       [](const Input& in) { return SpoiledBoyerMoore(in, false); }, "windows examined (off)"},
  };
  for (const Spoiled& row : spoiled) {
    SCOPED_TRACE(row.fault);
    const Work model = work_model::BoyerMooreWork(row.text, corpus::kShortPattern, 0);
    int64_t found = -2;
    const Trace trace = TraceSearch(row.text, corpus::kShortPattern, row.search, found);
    EXPECT_EQ(found, model.found);
    const testing::AssertionResult verdict = DoesTheWorkOf(trace, model);
    EXPECT_FALSE(verdict);
    EXPECT_NE(std::string(verdict.message()).find(row.expected), std::string::npos)
        << verdict.message();
  }
}

// Reads of a byte, again, of a word and of the second region are each one read, in order; a
// call that reads without end is stopped.
TEST(ReadTraceTest, RecordsEachReadInOrder) {
  const Pages first("0123456789abcdef");
  const Pages second("xy");
  volatile uint32_t sink = 0;
  const volatile char* bytes = first.Start();
  const Trace trace = read_trace::TraceReads({&first, &second}, [&] {
    for (const int32_t offset : {5, 3, 3}) sink = sink + static_cast<uint32_t>(bytes[offset]);
    sink = sink + static_cast<uint32_t>(static_cast<const volatile char*>(second.Start())[1]);
    uint32_t word;
    std::memcpy(&word, first.Start() + 8, sizeof word);
    sink = sink + word;
  });
  ASSERT_FALSE(trace.cutShort);
  const std::pair<size_t, int64_t> expected[] = {{0, 5}, {0, 3}, {0, 3}, {1, 1}, {0, 8}};
  ASSERT_EQ(trace.reads.size(), std::size(expected));
  for (size_t i = 0; i < trace.reads.size(); ++i) {
    EXPECT_EQ(trace.reads[i].region, expected[i].first) << "read " << i;
    EXPECT_EQ(trace.reads[i].offset, expected[i].second) << "read " << i;
  }
  EXPECT_EQ(first.Start()[15], 'f') << "open again after the trace";

  const Trace endless = read_trace::TraceReads(
      {&first},
      [&] {
        for (;;) sink = sink + static_cast<uint32_t>(bytes[0]);
      },
      100);
  EXPECT_TRUE(endless.cutShort);
  EXPECT_EQ(endless.reads.size(), 100u);
}

}  // namespace
