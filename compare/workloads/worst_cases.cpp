#include "compare/workloads/worst_cases.hpp"

#include <cstddef>
#include <string_view>
#include <utility>

#include "compare/workloads/kept.hpp"

namespace compare {
namespace {

constexpr size_t kWorstCaseLength = 64 << 10;

std::string Repeated(std::string_view piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += piece;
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

}  // namespace

const std::vector<WorstCase>& WorstCases() {
  static const std::vector<WorstCase> all = MakeWorstCases();
  return all;
}

}  // namespace compare
