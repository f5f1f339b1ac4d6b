#include "compare/workloads/workloads.hpp"

#include <string.h>  // memmem, a GNU extension of the C library

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "compare/harness/answer_check.hpp"
#include "compare/workloads/corpora.hpp"
#include "compare/workloads/few_values.hpp"
#include "compare/workloads/page_end.hpp"
#include "driver/corpus.hpp"
#include "util/grown_text.hpp"

namespace compare {
namespace {

constexpr size_t kWorstCaseLength = 64 << 10;
constexpr size_t kMiB = 1 << 20;

// Deque elements stay where they are as it grows, so a text's address outlives later ones.
std::deque<std::string>& Storage() {
  static std::deque<std::string> storage;
  return storage;
}

const std::string& Keep(std::string text) { return Storage().emplace_back(std::move(text)); }

std::string Capitalised(std::string_view pattern) {
  std::string capital(pattern);
  if (!capital.empty()) {
    capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
  }
  return capital;
}

std::string Repeated(std::string_view piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// length bytes of the endless repetition of cycle, aligned so that its last byte is the
// cycle's last: what comes after it continues the cycle.
std::string CycleEndingAt(std::string_view cycle, size_t length) {
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) {
    text[length - 1 - i] = cycle[cycle.size() - 1 - i % cycle.size()];
  }
  return text;
}

// filler up to textLength bytes, then the pattern: its one occurrence is at the end.
WorstCase PlantedAtEnd(std::string name, std::string_view cycle, size_t textLength,
                       std::string_view pattern) {
  const std::string& text =
      Keep(CycleEndingAt(cycle, textLength - pattern.size()) + std::string(pattern));
  const std::string& kept = Keep(std::string(pattern));
  const std::string& capital = Keep(Capitalised(pattern));
  return {.name = std::move(name),
          .search = {.text = text.data(),
                     .textLength = text.size(),
                     .pattern = kept.data(),
                     .patternLength = kept.size(),
                     .capitalPattern = capital.data()}};
}

const std::string_view kHaystack(corpus::kHaystack, corpus::kHaystackLength);
// The repeated sentence of the report's haystack, the part before its one "wings", and the
// closing sentence that holds it.
const std::string_view kSentence = kHaystack.substr(0, kHaystack.find("wongs ") + 6);
const std::string_view kClosing = kHaystack.substr(kHaystack.rfind(kSentence) + kSentence.size());

// "a".."ab" makes a naive search compare the whole pattern at every position; "ab".."abc" does
// the same to one that skips by the pattern's period; and "a".."aba".."a" passes a filter on
// the first and last bytes everywhere, leaving half the pattern to each compare, which grows
// with the pattern.
std::vector<WorstCase> MakeWorstCases() {
  struct Case {
    const char* name;
    std::string_view cycle;
    std::string pattern;
  };
  const Case cases[] = {
      {"aaaa_a..ab:10", "a", Repeated("a", 9) + "b"},
      {"aaaa_a..ab:61", "a", Repeated("a", 60) + "b"},
      {"abab_ab..abc:11", "ab", Repeated("ab", 5) + "c"},
      {"abab_ab..abc:61", "ab", Repeated("ab", 30) + "c"},
      {"aaaa_a..aba..a:61", "a", Repeated("a", 30) + "b" + Repeated("a", 30)},
      {"aaaa_a..aba..a:1024", "a", Repeated("a", 511) + "b" + Repeated("a", 512)},
      {"aaaa_a..aba..a:4096", "a", Repeated("a", 2047) + "b" + Repeated("a", 2048)},
  };
  std::vector<WorstCase> made;
  for (const Case& worst : cases) {
    made.push_back(PlantedAtEnd(worst.name, worst.cycle, kWorstCaseLength, worst.pattern));
  }
  return made;
}

// The texts of the corpus workloads, one per corpus and size, made once.
class Texts {
 public:
  explicit Texts(const std::vector<Corpus>& corpora) : corpora_(corpora) {}

  // The first n bytes of the corpus, or all of a shorter one, or n bytes Grown from it; for the
  // sentence, the report's haystack grown to n bytes: its sentence repeated, then its closing
  // sentence, or the haystack's first n bytes where the closing sentence alone is longer; for a
  // text of a few byte values, its first n bytes.
  const std::string& Cut(const std::string& corpus, size_t n, bool grown) {
    const std::string* whole = Whole(corpus);
    n = Length(corpus, n, grown);
    const auto key = std::make_pair(corpus, n);
    if (const auto found = cuts_.find(key); found != cuts_.end()) return *found->second;
    std::string text;
    if (corpus == kSentenceCorpus && n < kClosing.size()) {
      text = kHaystack.substr(0, n);
    } else if (corpus == kSentenceCorpus) {
      text = CycleEndingAt(kSentence, n - kClosing.size()) + std::string(kClosing);
    } else if (std::optional<std::string> made = FewValuedText(corpus, n)) {
      text = std::move(*made);
    } else if (whole != nullptr && n > whole->size() && !whole->empty()) {
      uint64_t seed = n;
      for (const char c : corpus) seed = seed * 131 + static_cast<unsigned char>(c);
      text = grown_text::Grown(*whole, n, seed);
    } else if (whole != nullptr) {
      text = whole->substr(0, n);
    }
    return *(cuts_[key] = &Keep(std::move(text)));
  }

  // The length of that cut: a corpus shorter than n, but for a grown text, is cut once, at its
  // own length.
  size_t Length(const std::string& corpus, size_t n, bool grown) const {
    const std::string* whole = Whole(corpus);
    return whole != nullptr && !grown ? std::min(n, whole->size()) : n;
  }

 private:
  const std::string* Whole(const std::string& corpus) const {
    for (const Corpus& each : corpora_) {
      if (each.name == corpus) return &each.bytes;
    }
    return nullptr;
  }

  const std::vector<Corpus>& corpora_;
  std::map<std::pair<std::string, size_t>, const std::string*> cuts_;
};

size_t CountOf(std::string_view text, std::string_view pattern, size_t enough) {
  size_t count = 0;
  for (const char* at = text.data(); count < enough; ++count) {
    const void* found = memmem(at, static_cast<size_t>(text.data() + text.size() - at),
                               pattern.data(), pattern.size());
    if (found == nullptr) break;
    at = static_cast<const char*>(found) + pattern.size();
  }
  return count;
}

// Occurrences past this many are not counted: such a pattern is common whatever its count, and
// counting every one of a byte in a long text would take seconds a draw.
constexpr size_t kCountedEnough = size_t{1} << 16;

constexpr int kDraws = 32;  // patterns drawn per workload, of which one is kept

// Patterns of length m cut from text at places drawn from [from, n - m], or [from, to] where that
// ends sooner, the same for the same text, length and kind on every run: mt19937_64's sequence
// is fixed by the language.
std::vector<std::string_view> Drawn(std::string_view text, size_t m, size_t from, Kind kind,
                                    size_t to = SIZE_MAX) {
  uint64_t seed = 0x5eed;
  for (const char c : std::string_view(KindName(kind))) {
    seed = seed * 131 + static_cast<unsigned char>(c);
  }
  std::mt19937_64 random(seed * 1000003 + text.size() * 8191 + m);
  std::vector<std::string_view> drawn;
  const size_t last = std::min(text.size() - m, to);
  from = std::min(from, last);
  for (int i = 0; i < kDraws; ++i) {
    drawn.push_back(text.substr(from + random() % (last - from + 1), m));
  }
  return drawn;
}

// The fewest occurrences, the latest first one among equals: a search for it reads most of
// the text.
std::string_view Rare(std::string_view text, size_t m) {
  std::string_view best;
  size_t bestCount = SIZE_MAX;
  size_t bestAt = 0;
  for (const std::string_view pattern : Drawn(text, m, text.size() / 4 * 3, Kind::kRare)) {
    // Counted up to one more than the fewest so far: enough to tell it is not rarer.
    const size_t count =
        CountOf(text, pattern, bestCount == SIZE_MAX ? kCountedEnough : bestCount + 1);
    const size_t at = text.find(pattern);
    if (count < bestCount || (count == bestCount && at > bestAt)) {
      best = pattern;
      bestCount = count;
      bestAt = at;
    }
  }
  return best;
}

std::string_view Common(std::string_view text, size_t m) {
  std::string_view best;
  size_t bestCount = 0;
  for (const std::string_view pattern : Drawn(text, m, 0, Kind::kCommon)) {
    const size_t count = CountOf(text, pattern, kCountedEnough);
    if (count > bestCount) {
      best = pattern;
      bestCount = count;
    }
  }
  return best;
}

// The text's first 64 bytes hold a kStart needle's place, the rest of its first KiB a kEarly one's.
constexpr size_t kStartBytes = 64;
constexpr size_t kEarlyBytes = 1 << 10;

// A pattern cut at one place drawn where its kind says: it first matches there, or before where
// it occurs earlier too.
std::string_view CutEarly(std::string_view text, size_t m, Kind kind) {
  return kind == Kind::kStart ? Drawn(text, m, 0, kind, kStartBytes - 1)[0]
                              : Drawn(text, m, kStartBytes, kind, kEarlyBytes - 1)[0];
}

// A drawn pattern with its middle byte replaced by the commonest byte of the text that makes
// it occur nowhere, for the exact engines and, capitalised, for every folding of the others;
// "" when no drawn pattern can be made absent so. Setting bit 0x20 of every byte merges more
// than any other folding (A-Z with a-z among the rest), and the capitalised pattern folds as the
// pattern does: absent so, the capitalised pattern is absent under every folding and the
// pattern itself exactly.
std::string Absent(std::string_view text, size_t m) {
  std::array<size_t, 256> frequency = {};
  for (const char c : text) ++frequency[static_cast<unsigned char>(c)];
  std::array<int, 256> byCount;
  for (int i = 0; i < 256; ++i) byCount[static_cast<size_t>(i)] = i;
  std::stable_sort(byCount.begin(), byCount.end(), [&](int a, int b) {
    return frequency[static_cast<size_t>(a)] > frequency[static_cast<size_t>(b)];
  });
  const std::string folded = FoldedText(text, Folding::kEveryByte);
  for (const std::string_view drawn : Drawn(text, m, 0, Kind::kAbsent)) {
    std::string pattern(drawn);
    for (const int byte : byCount) {
      if (byte == 0) continue;
      pattern[m / 2] = static_cast<char>(byte);
      const std::string capital = FoldedText(Capitalised(pattern), Folding::kEveryByte);
      if (memmem(folded.data(), folded.size(), capital.data(), capital.size()) == nullptr) {
        return pattern;
      }
    }
  }
  return "";
}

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
// Early matches on a language of one-byte letters and one of three-byte characters; dense
// counts on prose and source code, whose many kind the simplest filter already counts fastest.
constexpr std::string_view kEarlySweepCorpora[] = {"english", "chinese"};
constexpr std::string_view kDenseSweepCorpora[] = {"english", "source"};
// The source corpus opens with a licence, where a long needle is found early.
constexpr std::string_view kLicenceCorpus[] = {"source"};
static_assert(
    std::all_of(std::begin(kNeedleSweepCorpora), std::end(kNeedleSweepCorpora), IsCorpusName) &&
        std::all_of(std::begin(kTextSweepCorpora), std::end(kTextSweepCorpora), IsCorpusName) &&
        std::all_of(std::begin(kKindSweepCorpora), std::end(kKindSweepCorpora), IsCorpusName) &&
        std::all_of(std::begin(kEarlySweepCorpora), std::end(kEarlySweepCorpora), IsCorpusName) &&
        std::all_of(std::begin(kDenseSweepCorpora), std::end(kDenseSweepCorpora), IsCorpusName) &&
        std::all_of(std::begin(kLicenceCorpus), std::end(kLicenceCorpus), IsCorpusName),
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
      // and long needles found early in a licence: a search that ends there should not pay for
      // more than it read.
      {Names(kEarlySweepCorpora), {Mode::kFirst}, {Kind::kStart, Kind::kEarly}, everyNeedle,
       {kMiB}},
      {Names(kLicenceCorpus), {Mode::kFirst}, {Kind::kEarly}, {64, 256, 1 << 10, 4 << 10}, {kMiB}},
      // Small texts of every corpus and of a few byte values, read whole for a needle they
      // lack; and the 256-byte ones again, ending at a page's end.
      {everyText, {Mode::kFirst}, {Kind::kAbsent}, {16}, {64, 256, 1 << 10, 4 << 10}},
      {.corpora = everyText,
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
      {Names(kDenseSweepCorpora), {Mode::kCount}, {Kind::kDense}, {2, 4, 16}, {kMiB}},
  };
}

// A search of text, placed as asked, for a needle of m bytes of the kind, drawn from it; none
// when no needle of that kind can be drawn. The needles, and the texts a kind or a placement
// makes, live until the program ends.
std::optional<Search> DrawnSearch(const std::string& text, size_t m, Kind kind,
                                  Placement placement = Placement::kKept) {
  std::string pattern;
  if (kind == Kind::kRare) pattern = Rare(text, m);
  if (kind == Kind::kCommon || kind == Kind::kMany || kind == Kind::kDense) {
    pattern = Common(text, m);
  }
  if (kind == Kind::kAbsent) pattern = Absent(text, m);
  if (kind == Kind::kStart || kind == Kind::kEarly) pattern = CutEarly(text, m, kind);
  if (pattern.empty()) return std::nullopt;
  const std::string* searched = &text;
  if (kind == Kind::kMany || kind == Kind::kDense) {
    const size_t stride = kind == Kind::kMany ? std::max<size_t>(4 * m, 64) : 2 * m;
    std::string many = text;
    for (size_t at = 0; at + m <= many.size(); at += stride) many.replace(at, m, pattern);
    searched = &Keep(std::move(many));
  }
  const std::string& kept = Keep(pattern);
  const std::string& capital = Keep(Capitalised(pattern));
  return Search{.text = placement == Placement::kPageEnd ? PlacedAtPageEnd(*searched)
                                                         : searched->c_str(),
                .textLength = searched->size(),
                .pattern = kept.c_str(),
                .patternLength = kept.size(),
                .capitalPattern = capital.c_str()};
}

}  // namespace

const char* ModeName(Mode mode) { return mode == Mode::kFirst ? "first" : "count"; }

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kRare:
      return "rare";
    case Kind::kCommon:
      return "common";
    case Kind::kAbsent:
      return "absent";
    case Kind::kMany:
      return "many";
    case Kind::kUser:
      return "user";
    case Kind::kStart:
      return "start";
    case Kind::kEarly:
      return "early";
    case Kind::kDense:
      break;
  }
  return "dense";
}

const char* PlacementName(Placement placement) {
  return placement == Placement::kKept ? "kept" : "page_end";
}

const std::vector<WorstCase>& WorstCases() {
  static const std::vector<WorstCase> all = MakeWorstCases();
  return all;
}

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
