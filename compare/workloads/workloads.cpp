#include "compare/workloads/workloads.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "compare/workloads/corpora.hpp"
#include "compare/workloads/few_values.hpp"
#include "compare/workloads/kept.hpp"
#include "compare/workloads/needles.hpp"
#include "compare/workloads/texts.hpp"

namespace compare {
namespace {

constexpr size_t kMiB = 1 << 20;

// Which workloads a run makes: every combination of the lists of one row.
struct Slice {
  std::vector<std::string> corpora;
  std::vector<Mode> modes;
  std::vector<Kind> kinds;
  std::vector<size_t> patternLengths;
  std::vector<size_t> textLengths;
  bool grown = false;  // texts longer than the corpora, Grown from them
  Placement placement = Placement::kKept;
};

// The corpora the sweeps take, chosen for what sets them apart.
constexpr std::string_view kNeedleSweepCorpora[] = {"english", "russian", "dna"};
constexpr std::string_view kTextSweepCorpora[] = {"english", "chinese"};
constexpr std::string_view kKindSweepCorpora[] = {"english", "source", "dna"};
// Early matches on a language of one-byte letters and one of three-byte characters; small
// texts again with one of each, one of two-byte letters, and those of a few byte values.
constexpr std::string_view kEarlySweepCorpora[] = {"english", "chinese"};
constexpr std::string_view kSmallSweepCorpora[] = {"english", "russian", "chinese"};
static_assert(
    std::all_of(std::begin(kNeedleSweepCorpora), std::end(kNeedleSweepCorpora), IsCorpusName) &&
        std::all_of(std::begin(kTextSweepCorpora), std::end(kTextSweepCorpora), IsCorpusName) &&
        std::all_of(std::begin(kKindSweepCorpora), std::end(kKindSweepCorpora), IsCorpusName) &&
        std::all_of(std::begin(kEarlySweepCorpora), std::end(kEarlySweepCorpora), IsCorpusName) &&
        std::all_of(std::begin(kSmallSweepCorpora), std::end(kSmallSweepCorpora), IsCorpusName),
    "a sweep takes a corpus that kCorpusFiles does not list");

template <size_t N>
std::vector<std::string> Names(const std::string_view (&names)[N]) {
  return {std::begin(names), std::end(names)};
}

std::vector<Slice> Slices() {
  std::vector<std::string> everyCorpus = {kSentenceCorpus};
  for (const CorpusFile& corpus : kCorpusFiles) everyCorpus.emplace_back(corpus.name);
  std::vector<std::string> everyText = everyCorpus;
  everyText.insert(everyText.end(), std::begin(kFewValuedTexts), std::end(kFewValuedTexts));
  std::vector<std::string> fewValued = Names(kFewValuedTexts);
  std::vector<std::string> smallTexts = Names(kSmallSweepCorpora);
  smallTexts.insert(smallTexts.end(), fewValued.begin(), fewValued.end());
  const std::vector<size_t> everyNeedle(std::begin(kNeedleSweep), std::end(kNeedleSweep));
  return {
      // The table of engines and corpora.
      {everyCorpus, {Mode::kFirst}, {Kind::kRare}, {16}, {kMiB}},
      // Pattern lengths, on a language of one-byte letters, one of two-byte letters, and DNA.
      {Names(kNeedleSweepCorpora),
       {Mode::kFirst},
       {Kind::kRare},
       {std::begin(kNeedleSweep), std::end(kNeedleSweep)},
       {kMiB}},
      // Text sizes, from a few cache lines to the second-level cache and beyond.
      {Names(kTextSweepCorpora),
       {Mode::kFirst},
       {Kind::kRare},
       {16},
       {256, 1 << 10, 4 << 10, 16 << 10, 64 << 10, 256 << 10, kMiB}},
      // Past the last-level cache: what a search reads from memory.
      {.corpora = Names(kTextSweepCorpora),
       .modes = {Mode::kFirst},
       .kinds = {Kind::kRare},
       .patternLengths = {16},
       .textLengths = {std::begin(kGrownTextLengths), std::end(kGrownTextLengths)},
       .grown = true},
      // An early first match, none at all, and counting many: what a search costs to start.
      {Names(kKindSweepCorpora), {Mode::kFirst}, {Kind::kCommon, Kind::kAbsent}, {16}, {kMiB}},
      {Names(kKindSweepCorpora), {Mode::kCount}, {Kind::kCommon, Kind::kMany}, {16}, {kMiB}},
      // A first match in a long text's first 64 bytes or first KiB, at every needle length,
      // and long needles found early in the licence that opens the source corpus: a search
      // that ends there should not pay for more than it read.
      {{"english"}, {Mode::kFirst}, {Kind::kStart}, everyNeedle, {kMiB}},
      {Names(kEarlySweepCorpora), {Mode::kFirst}, {Kind::kEarly}, everyNeedle, {kMiB}},
      {{"source"}, {Mode::kFirst}, {Kind::kEarly}, {1 << 10, 4 << 10}, {kMiB}},
      // Small texts, read whole for a needle they lack: 256 bytes of every corpus and of each
      // text of a few byte values, from 64 bytes to 4 KiB of a few of them, and the 256 bytes
      // of those again, ending at a page's end.
      {everyText, {Mode::kFirst}, {Kind::kAbsent}, {16}, {256}},
      {{"english", "zero_runs", "one_letter", "cyrillic_leads"},
       {Mode::kFirst},
       {Kind::kAbsent},
       {16},
       {64, 4 << 10}},
      {.corpora = smallTexts,
       .modes = {Mode::kFirst},
       .kinds = {Kind::kAbsent},
       .patternLengths = {16},
       .textLengths = {256},
       .placement = Placement::kPageEnd},
      // Short needles read from memory, past the last-level cache.
      {.corpora = Names(kTextSweepCorpora),
       .modes = {Mode::kFirst},
       .kinds = {Kind::kAbsent},
       .patternLengths = {2, 3, 4},
       .textLengths = {size_t{64} << 20},
       .grown = true},
      // Counting a needle that takes up half the text.
      {{"english"}, {Mode::kCount}, {Kind::kDense}, {2, 4, 16}, {kMiB}},
      {{"source"}, {Mode::kCount}, {Kind::kDense}, {16}, {kMiB}},
  };
}

}  // namespace

uint64_t GrownTextBytes(size_t upTo) {
  uint64_t bytes = 0;
  for (const size_t n : kGrownTextLengths) bytes += n <= upTo ? n : 0;
  return bytes * std::size(kTextSweepCorpora);
}

std::vector<CorpusWorkload> CorpusWorkloads(const std::vector<Corpus>& corpora, size_t grownUpTo) {
  const auto texts = std::make_shared<Texts>(corpora);
  // A cut's text, shared by every workload that searches it.
  std::map<std::tuple<std::string, size_t, bool>, std::shared_ptr<Lazy<const std::string*>>> cuts;
  std::vector<CorpusWorkload> workloads;
  // Slices overlap: a workload two of them make is made once.
  std::set<std::tuple<std::string, Mode, Kind, size_t, size_t, Placement>> made;
  for (const Slice& slice : Slices()) {
    for (const std::string& corpus : slice.corpora) {
      for (const size_t sliceLength : slice.textLengths) {
        if (slice.grown && sliceLength > grownUpTo) continue;
        const size_t n = texts->Length(corpus, sliceLength, slice.grown);
        auto& text = cuts[{corpus, n, slice.grown}];
        if (text == nullptr) {
          text = std::make_shared<Lazy<const std::string*>>(
              [texts, corpus, n, grown = slice.grown] { return &texts->Cut(corpus, n, grown); });
        }
        for (const size_t m : slice.patternLengths) {
          // A needle that does not fit in the text is not drawn.
          if (m == 0 || m > n) continue;
          for (const Kind kind : slice.kinds) {
            const auto search = std::make_shared<Lazy<std::optional<Search>>>(
                [text, m, kind, placement = slice.placement] {
                  return DrawnSearch(*text->Get(), m, kind, placement);
                });
            for (const Mode mode : slice.modes) {
              if (!made.emplace(corpus, mode, kind, m, n, slice.placement).second) continue;
              workloads.push_back({.corpus = corpus,
                                   .mode = mode,
                                   .kind = kind,
                                   .needleLength = m,
                                   .textLength = n,
                                   .placement = slice.placement,
                                   .text = text,
                                   .search = search});
            }
          }
        }
      }
    }
  }
  return workloads;
}

std::vector<CorpusText> CorpusTexts(const std::vector<CorpusWorkload>& workloads) {
  std::vector<CorpusText> texts;
  std::set<std::pair<std::string, size_t>> seen;
  for (const CorpusWorkload& workload : workloads) {
    if (!seen.emplace(workload.corpus, workload.textLength).second) continue;
    texts.push_back({workload.corpus, workload.textLength, workload.text});
  }
  return texts;
}

std::vector<CorpusWorkload> TextWorkloads(const std::string& name, const std::string& text,
                                          const std::vector<std::string>& needles) {
  const auto whole = std::make_shared<Lazy<const std::string*>>([&text] { return &text; });
  std::vector<CorpusWorkload> workloads;
  const auto add = [&](Mode mode, Kind kind, size_t m, std::function<std::optional<Search>()> make,
                       int userNeedle) {
    workloads.push_back({.corpus = name,
                         .mode = mode,
                         .kind = kind,
                         .needleLength = m,
                         .textLength = text.size(),
                         .userNeedle = userNeedle,
                         .text = whole,
                         .search = std::make_shared<Lazy<std::optional<Search>>>(std::move(make))});
  };
  for (const size_t m : kNeedleSweep) {
    if (m > text.size()) break;
    for (const Kind kind : {Kind::kRare, Kind::kCommon, Kind::kAbsent}) {
      add(
          Mode::kFirst, kind, m, [&text, m, kind] { return DrawnSearch(text, m, kind); }, 0);
    }
    add(
        Mode::kCount, Kind::kCommon, m, [&text, m] { return DrawnSearch(text, m, Kind::kCommon); },
        0);
  }
  std::vector<std::string> distinct;
  for (const std::string& needle : needles) {
    if (std::find(distinct.begin(), distinct.end(), needle) != distinct.end()) continue;
    distinct.push_back(needle);
    const std::string& kept = Keep(needle);
    // The case-insensitive engines seek the needle as the user gave it.
    const Search search = {.text = text.c_str(),
                           .textLength = text.size(),
                           .pattern = kept.c_str(),
                           .patternLength = kept.size(),
                           .capitalPattern = kept.c_str()};
    for (const Mode mode : {Mode::kFirst, Mode::kCount}) {
      add(
          mode, Kind::kUser, kept.size(), [search] { return std::optional<Search>(search); },
          static_cast<int>(distinct.size()));
    }
  }
  return workloads;
}

std::vector<CorpusText> TextScans(const std::string& name, const std::string& text) {
  const auto whole = std::make_shared<Lazy<const std::string*>>([&text] { return &text; });
  std::vector<CorpusText> scans;
  for (size_t length = 256; length < text.size(); length *= 4) {
    scans.push_back({name, length, whole});
  }
  scans.push_back({name, text.size(), whole});
  return scans;
}

}  // namespace compare
