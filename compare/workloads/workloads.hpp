// The corpus workloads of the comparison: searches on real corpora and on texts of a few byte
// values, of several sizes and placements, with needles drawn from them; and those of a user's
// own text. What the texts and the needles are is in texts.hpp and needles.hpp; the texts that
// make simple searches slow in worst_cases.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compare/engines/traits.hpp"

namespace compare {

struct Corpus;

// First match only, or all matches, each search going on behind the last match.
enum class Mode { kFirst, kCount };

// How a corpus workload's pattern was chosen.
enum class Kind {
  kRare,    // the fewest occurrences among patterns drawn from the text's last quarter
  kCommon,  // the most occurrences among patterns drawn anywhere
  kAbsent,  // a drawn pattern with one byte changed so that it occurs nowhere, case ignored or not
  kMany,    // the common pattern written into the text every few bytes
  kUser,    // a needle the user gave
  kStart,   // cut at a place drawn from the text's first 64 bytes: it first matches there or before
  kEarly,   // cut at a place drawn from the rest of the text's first KiB: the same
  kDense,   // the common pattern written into the text at every other pattern's length
};

// Where a workload's text lies: where the program keeps its texts, or ending right before a page
// that faults on any access.
enum class Placement { kKept, kPageEnd };

// "first", "count"; "rare", "common", "absent", "many", "user", "start", "early", "dense";
// "kept", "page_end": as names and the JSON spell them.
constexpr const char* ModeName(Mode mode) { return mode == Mode::kFirst ? "first" : "count"; }
constexpr const char* KindName(Kind kind) {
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
constexpr const char* PlacementName(Placement placement) {
  return placement == Placement::kKept ? "kept" : "page_end";
}

// The name the report's own text goes by among the corpora.
inline constexpr char kSentenceCorpus[] = "sentence";

// A value made on first use and kept: the long texts take seconds to grow and their needles to
// draw, which a run whose filter leaves them out should not pay for.
template <typename T>
class Lazy {
 public:
  explicit Lazy(std::function<T()> make) : make_(std::move(make)) {}
  const T& Get() {
    if (!value_) value_.emplace(make_());
    return *value_;
  }

 private:
  std::function<T()> make_;
  std::optional<T> value_;
};

// A search on a text cut from a corpus, with a pattern drawn from that text.
struct CorpusWorkload {
  std::string corpus;  // the corpus's name, kSentenceCorpus, or the name of the user's text
  Mode mode;
  Kind kind;
  size_t needleLength;
  size_t textLength;
  int userNeedle = 0;  // for kUser, which of the user's needles, from 1
  Placement placement = Placement::kKept;
  // The text and the search, made on first use; no search where no needle of the kind can be
  // drawn from the text (an absent one, when every change of a byte leaves one that occurs).
  std::shared_ptr<Lazy<const std::string*>> text;
  std::shared_ptr<Lazy<std::optional<Search>>> search;
};

// The first n bytes of a corpus, the text a workload of that size searches.
struct CorpusText {
  std::string corpus;
  size_t textLength;
  std::shared_ptr<Lazy<const std::string*>> text;  // at least textLength bytes
};

// The lengths of the texts past the caches, each grown from a corpus without repeating it.
inline constexpr size_t kGrownTextLengths[] = {size_t{4} << 20, size_t{16} << 20, size_t{64} << 20,
                                               size_t{256} << 20};
// The bytes the grown texts of the lengths up to upTo take together.
uint64_t GrownTextBytes(size_t upTo);

// The corpus workloads of a run: every corpus at one size and pattern length, a sweep of
// pattern lengths and one of text sizes on a few corpora, continued past the caches by texts
// grown from them up to grownUpTo bytes (0 for none), and the other kinds and the count mode on
// a few more. Corpora are as LoadCorpora gives them; they must outlive the workloads.
std::vector<CorpusWorkload> CorpusWorkloads(const std::vector<Corpus>& corpora, size_t grownUpTo);

// Every text the corpus workloads cut, once each, for the scans that bound them.
std::vector<CorpusText> CorpusTexts(const std::vector<CorpusWorkload>& workloads);

// The needle lengths a text is searched at, where they fit in it.
inline constexpr size_t kNeedleSweep[] = {1, 2, 3, 4, 8, 16, 32, 64, 256, 1024, 4096};

// The workloads of a user's text, named name: needles drawn from it as from the corpora, rare,
// common and absent at every length of the sweep that fits, each for its first match, and the
// common ones counted too; then each of the user's own needles (once, however often given),
// first match and count, sought as given by the case-insensitive engines too. The text must
// outlive the workloads.
std::vector<CorpusWorkload> TextWorkloads(const std::string& name, const std::string& text,
                                          const std::vector<std::string>& needles);

// The scans that bound a search of the user's text: of its whole length, and of its first
// 256, 1024, ... bytes, each four times the one before, for the searches that end early.
std::vector<CorpusText> TextScans(const std::string& name, const std::string& text);

}  // namespace compare
