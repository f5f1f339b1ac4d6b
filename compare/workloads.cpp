#include "compare/workloads.hpp"

#include <cctype>
#include <deque>
#include <string_view>
#include <utility>

#include "driver/corpus.hpp"

namespace compare {
namespace {

constexpr size_t kScalingLengths[] = {256, corpus::kHaystackLength, 16 << 10, 128 << 10, 1 << 20};
// The report's short and long patterns, and one between them that starts and ends with the
// text's commonest letter, which keeps a first-and-last-byte filter busy.
constexpr std::string_view kScalingPatterns[] = {"wings", "elephants in the",
                                                 "and whether pigs have wings and fly like "
                                                 "elephants in the sky"};
constexpr size_t kWorstCaseLength = 64 << 10;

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
Workload PlantedAtEnd(std::string family, std::string name, std::string_view cycle,
                      size_t textLength, std::string_view pattern) {
  const std::string& text =
      Keep(CycleEndingAt(cycle, textLength - pattern.size()) + std::string(pattern));
  const std::string& kept = Keep(std::string(pattern));
  const std::string& capital = Keep(Capitalised(pattern));
  const size_t at = textLength - pattern.size();
  return {std::move(family),
          std::move(name),
          {text.data(), text.size(), kept.data(), kept.size(), capital.data()},
          at,
          at};
}

// The repeated sentence of the report's haystack, the part before its one "wings".
std::string_view CorpusSentence() {
  const std::string_view haystack(corpus::kHaystack, corpus::kHaystackLength);
  return haystack.substr(0, haystack.find("wongs ") + 6);
}

void AddPlan(std::vector<Workload>& all) {
  const Search shortSearch{corpus::kHaystack, corpus::kHaystackLength, corpus::kShortPattern, 5,
                           corpus::kCapitalShortPattern};
  const Search longSearch{corpus::kHaystack, corpus::kHaystackLength, corpus::kLongPattern61, 61,
                          corpus::kCapitalLongPattern};
  all.push_back({"Plan", "short", shortSearch, corpus::kWingsOffset, corpus::kWingsOffset});
  all.push_back({"Plan", "long", longSearch, corpus::kLongPattern61Offset, corpus::kWingsOffset});
}

void AddScaling(std::vector<Workload>& all) {
  for (const std::string_view pattern : kScalingPatterns) {
    for (const size_t length : kScalingLengths) {
      all.push_back(PlantedAtEnd(
          "Scaling",
          "pattern:" + std::to_string(pattern.size()) + "/text:" + std::to_string(length),
          CorpusSentence(), length, pattern));
    }
  }
}

// "a".."ab" makes a naive search compare the whole pattern at every position; "ab".."abc" does
// the same to one that skips by the pattern's period; and "a".."aba".."a" passes a filter on
// the first and last bytes everywhere, leaving half the pattern to each compare.
void AddWorstCases(std::vector<Workload>& all) {
  struct Case {
    const char* name;
    std::string_view cycle;
    std::string pattern;
  };
  const Case cases[] = {
      {"aaaa/a..ab:10", "a", Repeated("a", 9) + "b"},
      {"aaaa/a..ab:61", "a", Repeated("a", 60) + "b"},
      {"abab/ab..abc:11", "ab", Repeated("ab", 5) + "c"},
      {"abab/ab..abc:61", "ab", Repeated("ab", 30) + "c"},
      {"aaaa/a..aba..a:61", "a", Repeated("a", 30) + "b" + Repeated("a", 30)},
  };
  for (const Case& worst : cases) {
    all.push_back(PlantedAtEnd("Worst", worst.name, worst.cycle, kWorstCaseLength, worst.pattern));
  }
}

}  // namespace

const std::vector<Workload>& AllWorkloads() {
  static const std::vector<Workload> all = [] {
    std::vector<Workload> built;
    AddPlan(built);
    AddScaling(built);
    AddWorstCases(built);
    return built;
  }();
  return all;
}

}  // namespace compare
