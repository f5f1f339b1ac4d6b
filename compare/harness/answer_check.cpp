#include "compare/harness/answer_check.hpp"

#include <string.h>  // memmem, a GNU extension of the C library

#include <algorithm>
#include <vector>

#include "compare/engines/folding.hpp"

namespace compare {
namespace {

int64_t Memmem(std::string_view text, size_t from, std::string_view pattern) {
  if (from > text.size()) return -1;
  const void* found =
      memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
  return found == nullptr ? -1 : static_cast<const char*>(found) - text.data();
}

// Leftmost occurrence at or after from. With kFirstByte the text is as given and only the first
// bytes are compared folded: memmem finds where the rest of the pattern follows, and each such
// place is kept when its first byte agrees too. Otherwise both arguments are folded already.
int64_t FindFrom(std::string_view text, std::string_view pattern, Folding folding, size_t from) {
  if (folding != Folding::kFirstByte || pattern.size() < 2) return Memmem(text, from, pattern);
  const unsigned char first = FoldedByte(static_cast<unsigned char>(pattern[0]), folding);
  for (size_t at = from;;) {
    const int64_t rest = Memmem(text, at + 1, pattern.substr(1));
    if (rest < 0) return -1;
    const size_t candidate = static_cast<size_t>(rest) - 1;
    if (FoldedByte(static_cast<unsigned char>(text[candidate]), folding) == first) {
      return static_cast<int64_t>(candidate);
    }
    at = candidate + 1;
  }
}

// Text and pattern as FindFrom takes them for the folding.
// Only a folded text is a copy: the others are the caller's, which a long text cannot spare.
class Prepared {
 public:
  Prepared(std::string_view text, std::string_view pattern, Folding folding)
      : text_(text), pattern_(pattern) {
    if (folding == Folding::kExact || (folding == Folding::kFirstByte && pattern.size() >= 2)) {
      return;
    }
    foldedText_ = FoldedText(text, folding);
    foldedPattern_ = FoldedText(pattern, folding);
    text_ = foldedText_;
    pattern_ = foldedPattern_;
  }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  std::string_view Text() const { return text_; }
  std::string_view Pattern() const { return pattern_; }

 private:
  std::string foldedText_;
  std::string foldedPattern_;
  std::string_view text_;
  std::string_view pattern_;
};

}  // namespace

std::string_view Sought(const Search& search, Folding folding) {
  // The capitalised pattern is zero-terminated and read only by engines that stop at a zero
  // byte; it may be shorter than the pattern, as the report's long one is.
  return folding == Folding::kExact ? std::string_view(search.pattern, search.patternLength)
                                    : std::string_view(search.capitalPattern);
}

namespace {

// A byte other than zero that no folding takes for a byte of the pattern: bit 0x20 set on both
// sides merges more than any other folding does.
char StrangerTo(std::string_view pattern) {
  for (int byte = 1; byte < 256; ++byte) {
    const unsigned char folded = FoldedByte(static_cast<unsigned char>(byte), Folding::kEveryByte);
    const bool inPattern = std::any_of(pattern.begin(), pattern.end(), [&](char p) {
      return FoldedByte(static_cast<unsigned char>(p), Folding::kEveryByte) == folded;
    });
    if (!inPattern) return static_cast<char>(byte);
  }
  return '\0';
}

// Calls probe(name, text, length) with each text the answer is checked on, until it returns false.
// Each text but the timed one is made only for its call, so that the check of a long text holds
// one copy of it at a time; each is zero-terminated, as every search's text is.
template <typename Probe>
void ForEachProbe(const Search& search, Probe probe) {
  std::string_view text(search.text, search.textLength);
  const std::string_view pattern(search.pattern, search.patternLength);
  if (!probe("the text as timed", search.text, search.textLength)) return;
  // The other probes need not be as long: a text past a few MiB is copied for each of them.
  text = text.substr(0, kLongestProbe);
  const size_t m = pattern.size();
  if (m == 0 || m > text.size()) return;
  const size_t n = text.size();
  const size_t places[] = {0, (n - m) / 2, n - m};
  const char* names[] = {"the text with the pattern at its start",
                         "the text with the pattern in its middle",
                         "the text with the pattern at its end"};
  for (size_t i = 0; i < 3; ++i) {
    std::string planted(text);
    planted.replace(places[i], m, pattern);
    if (!probe(names[i], planted.c_str(), n)) return;
  }
  {
    std::string many(text);
    const size_t stride = std::max<size_t>(2 * m, 64);
    for (size_t at = 0; at + m <= n; at += stride) many.replace(at, m, pattern);
    if (!probe("the text with the pattern every few bytes", many.c_str(), n)) return;
  }
  const char stranger = StrangerTo(pattern);
  if (stranger == '\0') return;
  if (!probe("a text without the pattern", std::string(n, stranger).c_str(), n)) return;
  // What a filter on some of the pattern's bytes lets through: the pattern with its last byte
  // changed at the start, with its first byte changed a third in, and the pattern at the end.
  if (m >= 2 && 3 * m <= n) {
    std::string nearMisses(text);
    std::string miss(pattern);
    miss[m - 1] = stranger;
    nearMisses.replace(0, m, miss);
    miss = pattern;
    miss[0] = stranger;
    nearMisses.replace(n / 3, m, miss);
    nearMisses.replace(n - m, m, pattern);
    probe("the text with near misses before the pattern", nearMisses.c_str(), n);
  }
}

}  // namespace

std::string SkipReason(const EngineTraits& traits, const Search& search, Mode mode) {
  const std::string_view text(search.text, search.textLength);
  const std::string_view pattern(search.pattern, search.patternLength);
  // Before anything reads the text.
  if (text.size() > traits.maximumText) {
    return "it takes lengths and offsets of 32 bits, and the text is longer than " +
           std::to_string(traits.maximumText) + " bytes";
  }
  if (traits.zeroTerminated && text.find('\0') != std::string_view::npos) {
    return "it stops at a zero byte and the text holds one";
  }
  if (traits.zeroTerminated && pattern.find('\0') != std::string_view::npos) {
    return "it stops at a zero byte and the pattern holds one";
  }
  if (pattern.size() < traits.minimumPattern) {
    return "it needs a pattern of at least " + std::to_string(traits.minimumPattern) +
           (traits.minimumPattern == 1 ? " byte" : " bytes");
  }
  if (mode == Mode::kCount && traits.noneIsZero) {
    return "its 0 means both no match and a match where the search starts, so it cannot count";
  }
  return "";
}

int64_t ReferenceFind(std::string_view text, std::string_view pattern, Folding folding) {
  const Prepared prepared(text, pattern, folding);
  return FindFrom(prepared.Text(), prepared.Pattern(), folding, 0);
}

Occurrences ReferenceOccurrences(std::string_view text, std::string_view pattern,
                                 Folding folding) {
  const Prepared prepared(text, pattern, folding);
  Occurrences found = {.count = 0, .last = -1};
  for (size_t from = 0;;) {
    const int64_t at = FindFrom(prepared.Text(), prepared.Pattern(), folding, from);
    if (at < 0) return found;
    ++found.count;
    found.last = at;
    from = static_cast<size_t>(at) + pattern.size();
    // An empty pattern matches everywhere; counting it once is enough to show it.
    if (pattern.empty()) return found;
  }
}

int64_t ReferenceCount(std::string_view text, std::string_view pattern, Folding folding) {
  return ReferenceOccurrences(text, pattern, folding).count;
}

int64_t ExpectedAnswer(const EngineTraits& traits, Mode mode, const Search& search) {
  const std::string_view text(search.text, search.textLength);
  const std::string_view sought = Sought(search, traits.folding);
  if (mode == Mode::kCount) return ReferenceCount(text, sought, traits.folding);
  const int64_t found = ReferenceFind(text, sought, traits.folding);
  return found < 0 && traits.noneIsZero ? 0 : found;
}

std::string CheckAnswers(const EngineTraits& traits, Mode mode, const Search& search,
                         const Answer& answer) {
  std::string wrong;
  ForEachProbe(search, [&](const char* name, const char* text, size_t length) {
    Search probed = search;
    probed.text = text;
    probed.textLength = length;
    const int64_t expected = ExpectedAnswer(traits, mode, probed);
    const int64_t got = answer(probed);
    if (got == expected) return true;
    wrong = std::string(mode == Mode::kCount ? "counted " : "answered ") + std::to_string(got) +
            " on " + name + ", not " + std::to_string(expected);
    return false;
  });
  return wrong;
}

}  // namespace compare
