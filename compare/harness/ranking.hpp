// The answer to "which search for my text?", made at the end of every run: for each needle kind
// and length group, the engines ranked by their time per byte against the fastest of their
// group on each workload (the geometric mean over the workloads of the group), and each of the
// user's needles with every engine's time for it. One screen on standard error, and the same
// ranking in the JSON's context for the scripts.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compare/harness/facts.hpp"
#include "compare/harness/repetitions.hpp"

namespace compare {

// A search's run as the ranking needs it: its facts (a Corpus or Text search), its engine's
// place and its figures by the median rule.
struct RankedRun {
  BenchmarkFacts facts;
  bool ours;         // one of the project's own routines
  bool ignoresCase;  // ranked among the engines that ignore case
  double nanoseconds;
  double bytesPerSecond;
  bool flagged;
};

// One engine in one group.
struct EngineRank {
  std::string engine;
  bool ours;
  double timesSlower;     // than the group's fastest engine: 1 for it
  double bytesPerSecond;  // the geometric mean of its rates over the workloads it ran
  size_t workloads;       // of the group's, those it ran
  bool flagged;           // any of its runs there flagged
};

// The engines of one needle kind and length group, fastest first: the exact ones, and apart
// from them those that ignore case, each ranked among themselves.
struct RankedGroup {
  Mode mode;
  Kind kind;
  size_t shortest;  // the needle lengths the group holds
  size_t longest;
  size_t workloads;
  std::vector<EngineRank> exact;
  std::vector<EngineRank> ignoringCase;
};

// One engine on one of the user's needles.
struct NeedleTime {
  std::string engine;
  bool ours;
  double nanoseconds;
  bool flagged;
};

// One of the user's needles, in one mode: every engine's time for it, fastest first.
struct RankedNeedle {
  int userNeedle;      // from 1, as the benchmarks' names give it
  std::string needle;  // the whole needle, Escaped
  size_t needleLength;
  size_t textLength;
  Mode mode;
  int64_t match;  // where it first matches exactly, -1 for nowhere
  std::vector<NeedleTime> times;
};

struct Ranking {
  std::vector<RankedGroup> groups;
  std::vector<RankedNeedle> needles;
};

// The ranking of the runs. userNeedles gives each of the user's needles, by its number, as the
// user gave it (Escaped).
Ranking Rank(const std::vector<RankedRun>& runs, const std::map<int, std::string>& userNeedles);

// The ranking of every Corpus and Text search the run timed, by the summaries of their runs (by
// run name).
Ranking RankTimed(const std::map<std::string, Summary>& summaries,
                  const std::map<std::string, std::string>& runNames,
                  const std::map<int, std::string>& userNeedles);

// The screen: a table of the groups, one column an engine (in order), and the user's needles.
// subject names what was searched, the user's text of textLength bytes or, with 0, the corpora.
std::string RankingScreen(const Ranking& ranking, const std::vector<std::string>& engineOrder,
                          const std::string& subject, size_t textLength);

nlohmann::ordered_json RankingJson(const Ranking& ranking);

}  // namespace compare
