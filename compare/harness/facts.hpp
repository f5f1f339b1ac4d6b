// What is known of each benchmark: the facts its name is built from, its label says and the
// JSON hands on, so that no reader has to take a name apart again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compare/workloads/workloads.hpp"

namespace compare {

enum class BenchmarkFamily {
  kPlan,      // the report's ten calls, as the report makes them
  kPlanWarm,  // the same calls, each warmed until steady first
  kCorpus,    // an engine on a text cut from a corpus
  kText,      // an engine on the user's text
  kWorst,     // an engine on a text built to make simple searches slow
  kRoofline,  // a scan that no search of the same text can beat
};
// "Plan", "PlanWarm", "Corpus", "Text", "Worst", "Roofline": the first part of the name.
const char* BenchmarkFamilyName(BenchmarkFamily family);

struct BenchmarkFacts {
  BenchmarkFamily family;
  std::string engine = {};    // the engine, or the scan of a Roofline benchmark; "" for the plan's
  std::string corpus = {};    // "" where no corpus is searched
  std::string caseName = {};  // the plan's case, or the worst case's name; "" for the others
  std::optional<Mode> mode = {};
  std::optional<Kind> kind = {};
  int userNeedle = 0;  // for Kind::kUser, which of the user's needles, from 1
  Placement placement = Placement::kKept;
  std::optional<size_t> needleLength = {};
  std::optional<size_t> textLength = {};
  // Known once the needle is known to the benchmark: its first bytes, escaped; the offset of its
  // first match (-1 for none) under the engine's folding; the bytes the rate counts; the bytes a
  // search must read, which the roofline judges (MustRead).
  std::optional<std::string> needle = {};
  std::optional<int64_t> match = {};
  std::optional<double> bytesPerCall = {};
  std::optional<double> mustRead = {};
};

// The benchmark's name, the one place its format is made:
//   Plan/<case>  PlanWarm/<case>                    blanks in the case's name as '_'
//   Corpus/<engine>/<corpus>/<mode>/<kind>:<m>/text:<n>  and /page_end for a text ending at one
//   Text/<engine>/<file stem>/<mode>/<kind>:<m>/text:<n>  the user's needles as user1, user2...
//   Worst/<engine>/<case>
//   Roofline/<scan>/<corpus>/text:<n>
std::string BenchmarkName(const BenchmarkFacts& facts);

// bytes readable on a console and in JSON: valid UTF-8 kept, quotes and backslashes escaped
// with a backslash, control bytes and bytes that are no UTF-8 as \xNN.
std::string Escaped(std::string_view bytes);

// The most of a needle a label shows.
inline constexpr size_t kShownNeedleBytes = 32;
// needle's first kShownNeedleBytes bytes, Escaped.
std::string EscapedNeedle(std::string_view needle);

// The label Google Benchmark shows and writes beside the figures: the needle and where it
// first matched, e.g. `needle "the quick bro" first match at 328`, `needle "x" no match`, or
// what a scan reads.
std::string Label(const BenchmarkFacts& facts);

// The facts as one JSON object, as the run's context hands them to the scripts; "placement" only
// where the text ends at a page's end.
nlohmann::ordered_json FactsJson(const BenchmarkFacts& facts);

}  // namespace compare
