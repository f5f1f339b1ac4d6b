/*
 * Turns a BenchmarkFacts into the forms a reader meets: the benchmark's name, its label and its
 * JSON object. The name rests on fields that must be set when it is built, and reads them
 * unchecked. The label and the JSON also use what the first call learns, such as the needle and
 * its match, and so allow for empty fields.
 */
#include "compare/harness/facts.hpp"

#include <algorithm>

#include "util/shown_text.hpp"

namespace compare {
namespace {

std::string Decimal(size_t value) { return std::to_string(value); }

}  // namespace

const char* BenchmarkFamilyName(BenchmarkFamily family) {
  switch (family) {
    case BenchmarkFamily::kPlan:
      return "Plan";
    case BenchmarkFamily::kPlanWarm:
      return "PlanWarm";
    case BenchmarkFamily::kCorpus:
      return "Corpus";
    case BenchmarkFamily::kText:
      return "Text";
    case BenchmarkFamily::kWorst:
      return "Worst";
    // Leaves the switch for the return after it, so that the function returns on every path; with
    // no default, a compiler can still warn of a family without a case.
    case BenchmarkFamily::kRoofline:
      break;
  }
  return "Roofline";
}

// Corpus and Text need kind, mode, needleLength and textLength set, and Roofline needs textLength:
// dereferencing an empty optional is undefined. The plan's families and Worst read only plain
// strings.
std::string BenchmarkName(const BenchmarkFacts& facts) {
  std::string name = BenchmarkFamilyName(facts.family);
  switch (facts.family) {
    case BenchmarkFamily::kPlan:
    case BenchmarkFamily::kPlanWarm: {
      // Works on a copy, so the facts keep the blanks that FactsJson writes: "a b" is named a_b
      // here but stays "a b" in the JSON.
      std::string caseName = facts.caseName;
      std::replace(caseName.begin(), caseName.end(), ' ', '_');
      return name + "/" + caseName;
    }
    case BenchmarkFamily::kCorpus:
    case BenchmarkFamily::kText: {
      std::string kind = KindName(*facts.kind);
      // The number keeps apart user needles of equal length: the second one, of 5 bytes in a text
      // of 100, ends in user2:5/text:100.
      if (*facts.kind == Kind::kUser) kind += std::to_string(facts.userNeedle);
      name += "/" + facts.engine + "/" + facts.corpus + "/" + ModeName(*facts.mode) + "/" + kind +
              ":" + Decimal(*facts.needleLength) + "/text:" + Decimal(*facts.textLength);
      if (facts.placement != Placement::kKept) {
        name += '/';
        name += PlacementName(facts.placement);
      }
      return name;
    }
    case BenchmarkFamily::kWorst:
      return name + "/" + facts.engine + "/" + facts.caseName;
    case BenchmarkFamily::kRoofline:
      break;
  }
  return name + "/" + facts.engine + "/" + facts.corpus + "/text:" + Decimal(*facts.textLength);
}

// Cuts before escaping, so the limit counts the needle's own bytes and the result can be longer:
// 32 control bytes, each shown as \xNN, take 128 characters. A UTF-8 character split by the cut is
// no longer valid, and its bytes are shown as \xNN too.
std::string EscapedNeedle(std::string_view needle) {
  return Escaped(needle.substr(0, kShownNeedleBytes));
}

std::string Escaped(std::string_view bytes) { return shown_text::Escaped(bytes); }

std::string Label(const BenchmarkFacts& facts) {
  if (!facts.needle) return "reads every byte";
  std::string label = "needle \"" + *facts.needle + "\"";
  // The stored needle is already cut and escaped, so only needleLength tells that bytes are left
  // out: a needle of 100 bytes adds (32 of 100 bytes), one of 32 adds nothing.
  if (facts.needleLength && *facts.needleLength > kShownNeedleBytes) {
    label += " (" + Decimal(kShownNeedleBytes) + " of " + Decimal(*facts.needleLength) + " bytes)";
  }
  // An empty match means not known and adds nothing, unlike -1, which is a known absence; 0 is a
  // match at the text's start.
  if (!facts.match) return label;
  if (*facts.match < 0) return label + " no match";
  return label + " first match at " + std::to_string(*facts.match);
}

// Empty optionals and empty strings become null instead of dropping their keys, so placement is
// the one key that may be absent. The test is whether an optional holds a value, so a match of 0
// is still written as 0.
nlohmann::ordered_json FactsJson(const BenchmarkFacts& facts) {
  const auto orNull = [](const auto& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
  };
  const auto nameOrNull = [](const std::string& text) {
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
  };
  nlohmann::ordered_json object = {
      {"family", BenchmarkFamilyName(facts.family)},
      {"engine", nameOrNull(facts.engine)},
      {"corpus", nameOrNull(facts.corpus)},
      {"mode", facts.mode ? nlohmann::ordered_json(ModeName(*facts.mode)) : nullptr},
      {"kind", facts.kind ? nlohmann::ordered_json(KindName(*facts.kind)) : nullptr},
      {"needle_length", orNull(facts.needleLength)},
      {"text_length", orNull(facts.textLength)},
      {"bytes_per_call", orNull(facts.bytesPerCall)},
      {"must_read", orNull(facts.mustRead)},
      {"needle", orNull(facts.needle)},
      {"match", orNull(facts.match)},
      {"case", nameOrNull(facts.caseName)}};
  if (facts.placement != Placement::kKept) object["placement"] = PlacementName(facts.placement);
  return object;
}

}  // namespace compare
