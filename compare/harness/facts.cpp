#include "compare/harness/facts.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "compare/engines/engines.hpp"
#include "compare/harness/json.hpp"

namespace compare {
namespace {

// The length of the UTF-8 sequence at the start of bytes, or 0 where none starts there: no
// overlong form, no surrogate, nothing past U+10FFFF, and no C1 control, which a terminal
// may take for the start of a command.
size_t Utf8SequenceLength(std::string_view bytes) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  size_t length = 0;
  unsigned char low = 0x80;  // the bounds of the second byte, which rule out the bad forms
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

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
    case BenchmarkFamily::kRoofline:
      break;
  }
  return "Roofline";
}

std::string BenchmarkName(const BenchmarkFacts& facts) {
  std::string name = BenchmarkFamilyName(facts.family);
  switch (facts.family) {
    case BenchmarkFamily::kPlan:
    case BenchmarkFamily::kPlanWarm: {
      std::string caseName = facts.caseName;
      std::replace(caseName.begin(), caseName.end(), ' ', '_');
      return name + "/" + caseName;
    }
    case BenchmarkFamily::kCorpus:
    case BenchmarkFamily::kText: {
      std::string kind = KindName(*facts.kind);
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

std::string EscapedNeedle(std::string_view needle) {
  return Escaped(needle.substr(0, kShownNeedleBytes));
}

std::string Escaped(std::string_view needle) {
  std::string escaped;
  for (size_t at = 0; at < needle.size();) {
    const auto byte = static_cast<unsigned char>(needle[at]);
    if (byte == '"' || byte == '\\') {
      escaped += '\\';
      escaped += static_cast<char>(byte);
      ++at;
    } else if (byte >= 0x20 && byte < 0x7f) {
      escaped += static_cast<char>(byte);
      ++at;
    } else if (const size_t length = Utf8SequenceLength(needle.substr(at)); length > 0) {
      escaped += needle.substr(at, length);
      at += length;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      escaped += hex;
      ++at;
    }
  }
  return escaped;
}

std::string Label(const BenchmarkFacts& facts) {
  if (!facts.needle) return "reads every byte";
  std::string label = "needle \"" + *facts.needle + "\"";
  if (facts.needleLength && *facts.needleLength > kShownNeedleBytes) {
    label += " (" + Decimal(kShownNeedleBytes) + " of " + Decimal(*facts.needleLength) + " bytes)";
  }
  if (!facts.match) return label;
  if (*facts.match < 0) return label + " no match";
  return label + " first match at " + std::to_string(*facts.match);
}

std::string FactsJson(const BenchmarkFacts& facts) {
  const auto nameOrNull = [](const std::string& text) {
    return text.empty() ? std::optional<std::string>() : std::optional<std::string>(text);
  };
  JsonObject object;
  object.Add("family", BenchmarkFamilyName(facts.family))
      .Add("engine", nameOrNull(facts.engine))
      .Add("corpus", nameOrNull(facts.corpus))
      .Add("mode", facts.mode ? ModeName(*facts.mode) : nullptr)
      .Add("kind", facts.kind ? KindName(*facts.kind) : nullptr)
      .Add("needle_length", facts.needleLength)
      .Add("text_length", facts.textLength)
      .Add("bytes_per_call", facts.bytesPerCall)
      .Add("needle", facts.needle)
      .Add("match", facts.match)
      .Add("case", nameOrNull(facts.caseName));
  if (facts.placement != Placement::kKept) object.Add("placement", PlacementName(facts.placement));
  return object.Text();
}

std::string EnginesJson() {
  std::string json = "[";
  ForEachEngine([&](const auto& engine) {
    const EngineFacts& facts = engine.facts;
    JsonObject object;
    object.Add("name", facts.name)
        .Add("family", EngineFamilyName(facts.family))
        .Add("colour", facts.colour)
        .Add("ours", facts.Ours())
        .Add("ignores_case", facts.IgnoresCase())
        .Add("zero_terminated", facts.traits.zeroTerminated)
        .Add("minimum_pattern", facts.traits.minimumPattern)
        .Add("maximum_text", facts.traits.maximumText == SIZE_MAX
                                 ? std::optional<size_t>()
                                 : std::optional<size_t>(facts.traits.maximumText))
        .Add("none_is_zero", facts.traits.noneIsZero)
        .Add("folding", FoldingName(facts.traits.folding));
    json += (json.size() > 1 ? ", " : "") + object.Text();
  });
  return json + "]";
}

}  // namespace compare
