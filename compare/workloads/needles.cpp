#include "compare/workloads/needles.hpp"

#include <string.h>  // memmem, a GNU extension of the C library

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "compare/engines/folding.hpp"
#include "compare/workloads/kept.hpp"
#include "compare/workloads/page_end.hpp"

namespace compare {
namespace {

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

}  // namespace

std::optional<Search> DrawnSearch(const std::string& text, size_t m, Kind kind,
                                  Placement placement) {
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

}  // namespace compare
