/*
 * Turns the timed searches into a ranking and prints it as text or JSON. RankTimed collects the
 * runs from the registry and passes them to Rank, which drops runs without the needed facts or a
 * positive rate, then sends the user's needles to RankNeedles and the others, by mode, kind and
 * length group, to RankGroup. The helpers after Rank's filter read the optional facts unchecked,
 * so that filter has to come first. RankingScreen and RankingJson only read the finished Ranking,
 * which holds copies and no pointers into the runs.
 */
#include "compare/harness/ranking.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "compare/engines/engines.hpp"
#include "compare/harness/registry.hpp"

namespace compare {
namespace {

// The needle lengths ranked together: one byte (a byte search), a few, a word, a phrase, more.
struct LengthGroup {
  size_t shortest;
  size_t longest;
};
// In ascending order, since LengthGroupOf takes the first group that is long enough. The last has
// to reach SIZE_MAX: that is what stops the search before the end of the array.
constexpr LengthGroup kLengthGroups[] = {
    {1, 1}, {2, 4}, {5, 32}, {33, 256}, {257, SIZE_MAX}};

// The index of the first group whose longest is not below needleLength: 5 passes 1 and 4, stops at
// 32 and gives 2. A length of 0 gives group 0.
size_t LengthGroupOf(size_t needleLength) {
  size_t group = 0;
  while (needleLength > kLengthGroups[group].longest) ++group;
  return group;
}

// What an engine has gathered in a group so far.
struct Tally {
  bool ours = false;
  // Sums of logarithms, which Ranked divides by workloads and raises back with exp for the
  // geometric mean: ratios of 1 and 4 sum to ln 4, and exp(ln 4 / 2) is 2.
  double logRatios = 0;
  double logRates = 0;
  size_t workloads = 0;
  // Stays true once one run is flagged.
  bool flagged = false;
};

// The engines of one set (exact, or ignoring case) in order of their geometric mean ratio.
std::vector<EngineRank> Ranked(const std::map<std::string, Tally>& tallies,
                               const std::vector<std::string>& order) {
  std::vector<EngineRank> ranks;
  // Going through order and not the map keeps engines with equal ratios in the order they first
  // ran, as the stable sort below doesn't move them.
  for (const std::string& engine : order) {
    const auto found = tallies.find(engine);
    // order names the engines of both sets, so some have no tally in this one. A count of 0 would
    // divide by zero below.
    if (found == tallies.end() || found->second.workloads == 0) continue;
    const Tally& tally = found->second;
    const double count = static_cast<double>(tally.workloads);
    ranks.push_back({.engine = engine,
                     .ours = tally.ours,
                     .timesSlower = std::exp(tally.logRatios / count),
                     .bytesPerSecond = std::exp(tally.logRates / count),
                     .workloads = tally.workloads,
                     .flagged = tally.flagged});
  }
  // front() below needs at least one rank.
  if (ranks.empty()) return ranks;
  std::stable_sort(ranks.begin(), ranks.end(), [](const EngineRank& a, const EngineRank& b) {
    return a.timesSlower < b.timesSlower;
  });
  // Copied before the loop, which overwrites the front's own ratio first. The best mean is above 1
  // when no engine was fastest on every workload: means of 1.25 and 2.5 become 1 and 2.
  const double fastest = ranks.front().timesSlower;
  for (EngineRank& rank : ranks) rank.timesSlower /= fastest;
  return ranks;
}

// Needs at least one run, all of one mode and kind. It goes over the runs twice, because an
// engine's ratio on a workload can be taken only when the fastest rate there is known: at rates of
// 8 and 2 the ratios are 1 and 4.
RankedGroup RankGroup(const std::vector<const RankedRun*>& runs) {
  const RankedRun& first = *runs.front();
  RankedGroup group = {.mode = *first.facts.mode,
                       .kind = *first.facts.kind,
                       .shortest = SIZE_MAX,
                       .longest = 0,
                       .workloads = 0,
                       .exact = {},
                       .ignoringCase = {}};
  // The workloads, each its text and needle length: the fastest rate of each set on each.
  using Workload = std::tuple<std::string, size_t, size_t>;
  // The bool is ignoresCase, so the two sets have a fastest rate each on the same workload and
  // never enter each other's ratios.
  std::map<std::pair<Workload, bool>, double> fastest;
  std::vector<std::string> order;
  for (const RankedRun* run : runs) {
    const Workload workload = {run->facts.corpus, *run->facts.textLength, *run->facts.needleLength};
    // A new key starts at 0, which the first run replaces because Rank lets through only rates
    // above 0.
    double& best = fastest[{workload, run->ignoresCase}];
    best = std::max(best, run->bytesPerSecond);
    // The range reported is that of the lengths run, which can be narrower than the limits in
    // kLengthGroups.
    group.shortest = std::min(group.shortest, *run->facts.needleLength);
    group.longest = std::max(group.longest, *run->facts.needleLength);
    if (std::find(order.begin(), order.end(), run->facts.engine) == order.end()) {
      order.push_back(run->facts.engine);
    }
  }
  // Serves as a set: only its size is read, and a workload run by both sets counts once.
  std::map<Workload, bool> workloads;
  std::map<std::string, Tally> exact;
  std::map<std::string, Tally> ignoringCase;
  for (const RankedRun* run : runs) {
    const Workload workload = {run->facts.corpus, *run->facts.textLength, *run->facts.needleLength};
    workloads[workload] = true;
    // Picks the map of the run's set; an engine's first run there creates its empty tally.
    Tally& tally = (run->ignoresCase ? ignoringCase : exact)[run->facts.engine];
    tally.ours = run->ours;
    // Time per byte over the fastest's is the fastest's rate over this one's.
    tally.logRatios += std::log(fastest[{workload, run->ignoresCase}] / run->bytesPerSecond);
    tally.logRates += std::log(run->bytesPerSecond);
    // Counts runs, so the means and the comparison with the group's workloads rely on one run per
    // engine and workload.
    ++tally.workloads;
    tally.flagged = tally.flagged || run->flagged;
  }
  // Counted over both sets together; Cell marks an engine whose own count is below it.
  group.workloads = workloads.size();
  group.exact = Ranked(exact, order);
  group.ignoringCase = Ranked(ignoringCase, order);
  return group;
}

std::vector<RankedNeedle> RankNeedles(const std::vector<const RankedRun*>& runs,
                                      const std::map<int, std::string>& userNeedles) {
  // Ordered by needle number, then mode, so the modes of one needle come out next to each other.
  // RankingScreen relies on this to print one heading for them.
  std::map<std::pair<int, Mode>, RankedNeedle> byNeedle;
  for (const RankedRun* run : runs) {
    const BenchmarkFacts& facts = run->facts;
    // The user's own spelling is preferred; without one the needle in the facts is shown, or an
    // empty string.
    const auto given = userNeedles.find(facts.userNeedle);
    RankedNeedle& needle = byNeedle[{facts.userNeedle, *facts.mode}];
    // Each run adds a time below, so an empty list means that the entry was just created and has
    // to be filled in.
    if (needle.times.empty()) {
      needle = {.userNeedle = facts.userNeedle,
                .needle = given == userNeedles.end() ? facts.needle.value_or("") : given->second,
                .needleLength = *facts.needleLength,
                .textLength = *facts.textLength,
                .mode = *facts.mode,
                .match = -1,
                .times = {}};
    }
    // Only an exact engine sets the match, as one that ignores case may stop at an earlier place.
    // It stays -1 if no exact engine reports one.
    if (!run->ignoresCase && facts.match) needle.match = *facts.match;
    needle.times.push_back({.engine = facts.engine,
                            .ours = run->ours,
                            .nanoseconds = run->nanoseconds,
                            .flagged = run->flagged});
  }
  std::vector<RankedNeedle> needles;
  // Not const, so that each needle can be sorted in place and then moved out of the map, which is
  // discarded afterwards.
  for (auto& [key, needle] : byNeedle) {
    std::stable_sort(needle.times.begin(), needle.times.end(),
                     [](const NeedleTime& a, const NeedleTime& b) {
                       return a.nanoseconds < b.nanoseconds;
                     });
    needles.push_back(std::move(needle));
  }
  return needles;
}

// ---- The screen -------------------------------------------------------------------------

// Columns a text takes on a terminal: every character of the screen takes one.
size_t Columns(const std::string& text) {
  size_t columns = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: kTimes followed by
  // 2.00 is six bytes but five columns.
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return columns;
}

// The width is in columns, not bytes. Text that is already wide enough comes back whole, never
// cut, and then pushes what follows it to the right.
std::string Padded(const std::string& text, size_t width) {
  const size_t columns = Columns(text);
  return columns >= width ? text : text + std::string(width - columns, ' ');
}

std::string RightAligned(const std::string& text, size_t width) {
  const size_t columns = Columns(text);
  return columns >= width ? text : std::string(width - columns, ' ') + text;
}

// The format must take exactly one double. Output beyond the buffer is cut by snprintf, which
// still ends it with a null.
std::string Printed(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// One character in two bytes of UTF-8, which is why widths are measured with Columns and not
// size().
constexpr char kTimes[] = "\xc3\x97";


// Three figures, or the whole number from 100 on.
std::string ThreeFigures(double value) {
  // So 1.5 gives 1.50, 12.34 gives 12.3 and 123.4 gives 123.
  return Printed(value >= 100 ? "%.0f" : value >= 10 ? "%.1f" : "%.2f", value);
}

// GB/s of 10^9 bytes.
std::string Gigabytes(double bytesPerSecond) { return ThreeFigures(bytesPerSecond / 1e9); }

std::string TimesSlower(double ratio) { return kTimes + ThreeFigures(ratio); }

// Takes the largest unit that leaves at least 1 of it: 999 stays in ns, 1000 becomes 1.00 of the
// next, and from 10^9 on it is seconds.
std::string Time(double nanoseconds) {
  if (nanoseconds < 1e3) return ThreeFigures(nanoseconds) + " ns";
  // The s can follow the escape directly because it is no hexadecimal digit; one that was would be
  // read as part of the escape.
  if (nanoseconds < 1e6) return ThreeFigures(nanoseconds / 1e3) + " \xc2\xb5s";
  if (nanoseconds < 1e9) return ThreeFigures(nanoseconds / 1e6) + " ms";
  return ThreeFigures(nanoseconds / 1e9) + " s";
}

std::string Thousands(size_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (size_t at = 0; at < digits.size(); ++at) {
    // A comma goes where the digits left are a multiple of three: in 1234567 before the 2, with
    // six left, and before the 5, with three. Without the test of at, 123456 would begin with one.
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

constexpr char kDagger[] = "\xe2\x80\xa0";  // a flagged figure
constexpr char kRing[] = "\xc2\xb0";        // an engine that ran only some of the workloads
constexpr char kBoth[] = "\xe2\x80\xa1";    // both, in the one column a cell has for its mark
// The columns of a table cell: five for the value, one for its mark and one blank. Cell and Table
// both count on this split.
constexpr size_t kCell = 7;
constexpr size_t kWidest = 100;

// Items as lines of at most kWidest columns, each item whole and followed by separator but the
// last; the first line after firstIndent, the others after indent.
std::string Wrapped(const std::vector<std::string>& items, const std::string& separator,
                    const std::string& firstIndent, const std::string& indent) {
  std::string text;
  std::string line = firstIndent;
  // True until the first item is in, so that an item too wide for any line goes after firstIndent
  // and doesn't leave that alone on a line.
  bool empty = true;
  for (size_t i = 0; i < items.size(); ++i) {
    // The separator belongs to the item before it, so a comma ends a line and never begins one.
    // Its trailing blank counts towards the width and is removed when the line breaks.
    const std::string item = items[i] + (i + 1 < items.size() ? separator : "");
    if (!empty && Columns(line) + Columns(item) > kWidest) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line + "\n";
      line = indent;
    }
    line += item;
    empty = false;
  }
  // The last line is still pending here. With no items the result is firstIndent and a newline.
  return text + line + "\n";
}

// The words of text, for Wrapped.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  // Runs up to and including size(), so the rest after a final space is also a word, if an empty
  // one. For "a b" at goes 0, 2, 4 and stops. Two spaces in a row give an empty word between them.
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(' ', at);
    // Without this, end + 1 would wrap round to 0 and the loop would start over for ever.
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

std::string GroupLabel(const RankedGroup& group) {
  std::string label = ModeName(group.mode);
  label += ' ';
  label += KindName(group.kind);
  label += ' ' + std::to_string(group.shortest);
  // A group with a single length shows it once, such as 1 and not 1-1.
  if (group.longest != group.shortest) label += '-' + std::to_string(group.longest);
  return label;
}

// The pointer leads into ranks and holds only while that vector is unchanged. Null means that the
// engine has no rank there, which Cell shows as a dash.
const EngineRank* RankOf(const std::vector<EngineRank>& ranks, const std::string& engine) {
  for (const EngineRank& rank : ranks) {
    if (rank.engine == engine) return &rank;
  }
  return nullptr;
}

// Each branch gives kCell columns as long as the value fits in five. An engine tied with the
// fastest also has a ratio of exactly 1 and so shows its rate too.
std::string Cell(const EngineRank* rank, size_t workloads) {
  if (rank == nullptr) return RightAligned("-", kCell - 2) + "  ";
  // The fastest's is exactly 1, its ratio over itself.
  const std::string value = rank->timesSlower == 1.0 ? Gigabytes(rank->bytesPerSecond)
                                                     : TimesSlower(rank->timesSlower);
  const bool partial = rank->workloads < workloads;
  // Both conditions share one mark because the cell has a single column for it; a blank holds the
  // place when neither applies.
  const char* mark = rank->flagged ? (partial ? kBoth : kDagger) : (partial ? kRing : " ");
  return RightAligned(value, kCell - 2) + mark + " ";
}

std::string Table(const Ranking& ranking, const std::vector<std::string>& engineOrder) {
  // The engines that ran, the exact ones first, then those that ignore case.
  std::vector<std::string> exact;
  std::vector<std::string> ignoring;
  // Does two jobs: its keys are the engines ranked in some group, and its values tell which get a
  // star in the heading.
  std::map<std::string, bool> ours;
  for (const RankedGroup& group : ranking.groups) {
    for (const EngineRank& rank : group.exact) ours[rank.engine] = rank.ours;
    for (const EngineRank& rank : group.ignoringCase) ours[rank.engine] = rank.ours;
  }
  for (const std::string& engine : engineOrder) {
    // Leaves out engines that ran nothing. The columns come from engineOrder alone, so a ranked
    // engine missing from it gets none.
    if (ours.count(engine) == 0) continue;
    bool ignores = false;
    for (const RankedGroup& group : ranking.groups) {
      // A rank among those ignoring case in a single group is enough to put the engine in the
      // right-hand part.
      ignores = ignores || RankOf(group.ignoringCase, engine) != nullptr;
    }
    (ignores ? ignoring : exact).push_back(engine);
  }
  size_t labelWidth = 0;
  for (const RankedGroup& group : ranking.groups) {
    labelWidth = std::max(labelWidth, Columns(GroupLabel(group)));
  }
  labelWidth += 2;
  std::vector<std::pair<std::string, size_t>> columns;  // engine, its column
  // With a label width of 20, two exact engines start at 20 and 27, split is 34, and the first
  // that ignores case starts at 36, after the two columns of the bar.
  size_t at = labelWidth;
  for (const std::string& engine : exact) {
    columns.emplace_back(engine, at);
    at += kCell;
  }
  // Taken before the gap is added, so it is where the bar itself stands.
  const size_t split = at;
  if (!ignoring.empty() && !exact.empty()) at += 2;
  for (const std::string& engine : ignoring) {
    columns.emplace_back(engine, at);
    at += kCell;
  }
  // Each engine's name on a line of its own above its column, the columns before it marked
  // down to theirs.
  std::string text;
  for (size_t i = 0; i < columns.size(); ++i) {
    std::string line(labelWidth, ' ');
    for (size_t k = 0; k < i; ++k) {
      // kCell - 4 is 3, which puts the bar, and the name below it, over the middle of the seven
      // columns of the cell.
      line = Padded(line, columns[k].second + kCell - 4) + "|";
    }
    line = Padded(line, columns[i].second + kCell - 4) + columns[i].first +
           (ours[columns[i].first] ? "*" : "");
    text += line + "\n";
  }
  for (const RankedGroup& group : ranking.groups) {
    std::string line = Padded(GroupLabel(group), labelWidth);
    for (const auto& [engine, column] : columns) {
      // True once a row at most, at the first column past split: the bar brings the line to split
      // + 2, so later columns fail the test. Without exact engines there is nothing to divide and
      // no bar.
      if (column >= split && Columns(line) < split + 2 && !exact.empty()) {
        line = Padded(line, split) + "| ";
      }
      const EngineRank* rank = RankOf(group.exact, engine);
      // An engine has one column, so its rank is looked for in the exact set and, failing that, in
      // the other.
      if (rank == nullptr) rank = RankOf(group.ignoringCase, engine);
      line = Padded(line, column) + Cell(rank, group.workloads);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

// The longest part of a needle the screen shows.
constexpr size_t kShownNeedleColumns = 200;

std::string NeedleLines(const RankedNeedle& needle, bool withHeading) {
  std::string text;
  if (withHeading) {
    std::string shown = needle.needle;
    if (Columns(shown) > kShownNeedleColumns) {
      size_t cut = 0;
      // Stops at the first byte of character 201, so exactly 200 are kept and none is cut in the
      // middle of its bytes.
      for (size_t columns = 0; cut < shown.size(); ++cut) {
        if ((static_cast<unsigned char>(shown[cut]) & 0xC0) != 0x80 &&
            ++columns > kShownNeedleColumns) {
          break;
        }
      }
      shown = shown.substr(0, cut) + "...";
    }
    text += "user" + std::to_string(needle.userNeedle) + " \"" + shown + "\" (" +
            Thousands(needle.needleLength) + (needle.needleLength == 1 ? " byte" : " bytes") +
            "; " +
            (needle.match < 0 ? std::string("nowhere in the text")
                              : "first at byte " + Thousands(static_cast<size_t>(needle.match))) +
            ")\n";
  }
  std::vector<std::string> times;
  for (const NeedleTime& time : needle.times) {
    times.push_back(time.engine + (time.ours ? "* " : " ") + Time(time.nanoseconds) +
                    (time.flagged ? kDagger : ""));
  }
  // Two blanks, the mode padded to five and one more blank make eight columns, the same as the
  // indent of the lines that follow, so the times line up.
  return text + Wrapped(times, ", ", "  " + Padded(ModeName(needle.mode), 5) + " ", "        ");
}

// Tells RankingScreen whether to explain the bar: one group with engines in both sets is enough.
bool IgnoringCase(const Ranking& ranking) {
  for (const RankedGroup& group : ranking.groups) {
    if (!group.exact.empty() && !group.ignoringCase.empty()) return true;
  }
  return false;
}

}  // namespace

Ranking Rank(const std::vector<RankedRun>& runs, const std::map<int, std::string>& userNeedles) {
  // The map's key order, by mode, then kind, then length group, is the order of the table's rows
  // and of the JSON.
  std::map<std::tuple<Mode, Kind, size_t>, std::vector<const RankedRun*>> groups;
  // Pointers into runs, which outlives this call; what goes into the Ranking is copied from them.
  std::vector<const RankedRun*> needles;
  for (const RankedRun& run : runs) {
    const BenchmarkFacts& facts = run.facts;
    // Written as a negation so that a rate of NaN is dropped too. A rate of 0 would break the
    // ratios and logarithms in RankGroup, and the optionals tested here are read later without a
    // check.
    if (!facts.mode || !facts.kind || !facts.needleLength || !facts.textLength ||
        !(run.bytesPerSecond > 0)) {
      continue;
    }
    if (*facts.kind == Kind::kUser) {
      needles.push_back(&run);
    } else {
      groups[{*facts.mode, *facts.kind, LengthGroupOf(*facts.needleLength)}].push_back(&run);
    }
  }
  Ranking ranking;
  // A group exists only because a run was put in it, so RankGroup always gets at least one.
  for (const auto& [key, members] : groups) {
    ranking.groups.push_back(RankGroup(members));
  }
  ranking.needles = RankNeedles(needles, userNeedles);
  return ranking;
}

Ranking RankTimed(const std::map<std::string, Summary>& summaries,
                  const std::map<std::string, std::string>& runNames,
                  const std::map<int, std::string>& userNeedles) {
  std::vector<RankedRun> runs;
  ForEachTimedSearch(
      summaries, runNames,
      [&](const Registration& registration, const std::string&, const Summary& summary) {
        // ours and ignoresCase are placeholders until the engine is found by name below; they stay
        // false if none matches. A missing rate becomes 0, which Rank then drops.
        RankedRun run = {.facts = registration.facts,
                         .ours = false,
                         .ignoresCase = false,
                         .nanoseconds = summary.realNanoseconds,
                         .bytesPerSecond = summary.bytesPerSecond.value_or(0),
                         .flagged = summary.Flagged()};
        ForEachEngine([&](const auto& engine) {
          // Ends only this engine's visit; ForEachEngine calls the lambda again for the next.
          if (registration.facts.engine != engine.facts.name) return;
          run.ours = engine.facts.Ours();
          run.ignoresCase = engine.facts.IgnoresCase();
        });
        runs.push_back(std::move(run));
      });
  // Rank keeps no pointer to the local runs in its result, so they can go when this returns.
  return Rank(runs, userNeedles);
}

std::string RankingScreen(const Ranking& ranking, const std::vector<std::string>& engineOrder,
                          const std::string& subject, size_t textLength) {
  // A length of 0 means that no size is printed after the subject.
  const std::string searched =
      textLength == 0 ? subject : subject + " (" + Thousands(textLength) + " bytes)";
  std::string text = Wrapped(
      Words("Which search for " + searched +
            "? Each row is a needle kind and length in bytes. Its fastest engine shows its GB/s "
            "(10^9 bytes a second, the G of bytes_per_second above); each other engine, how many "
            "times the fastest's time per byte it takes (" + kTimes +
            "2.00: twice), the geometric mean over the row's workloads. Marked: * the project's "
            "own routines; " + kDagger +
            " a flagged figure (noisy, descheduled or on a shared core); " + kRing +
            " an engine that ran only some of the row's workloads; " + kBoth +
            " both; - one that ran none." +
            (IgnoringCase(ranking) ? " The engines after | ignore case: they look for the "
                                     "needle capitalised, and are ranked among themselves."
                                   : "")),
      " ", "", "");
  if (!ranking.groups.empty()) {
    text += '\n';
    text += Table(ranking, engineOrder);
  }
  if (!ranking.needles.empty()) {
    text += "\nYour needles, each engine's time a call, fastest first:\n";
    // Needle numbers start at 1, so the first needle always differs from 0 and gets its heading.
    // Later modes of the same needle follow directly and print only their times.
    int last = 0;
    for (const RankedNeedle& needle : ranking.needles) {
      text += NeedleLines(needle, needle.userNeedle != last);
      last = needle.userNeedle;
    }
  }
  return text;
}

nlohmann::ordered_json RankingJson(const Ranking& ranking) {
  const auto ranks = [](const std::vector<EngineRank>& engines) {
    // Made an array explicitly, so that a set without engines is written as [] and not as null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const EngineRank& rank : engines) {
      list.push_back({{"engine", rank.engine},
                      {"times_slower", rank.timesSlower},
                      {"bytes_per_second", rank.bytesPerSecond},
                      {"workloads", rank.workloads},
                      {"flagged", rank.flagged}});
    }
    return list;
  };
  nlohmann::ordered_json groups = nlohmann::ordered_json::array();
  for (const RankedGroup& group : ranking.groups) {
    // The library makes an object of a list whose items are all pairs led by a string; the two
    // lengths are plain numbers and so become an array.
    groups.push_back({{"mode", ModeName(group.mode)},
                      {"kind", KindName(group.kind)},
                      {"needle_lengths", {group.shortest, group.longest}},
                      {"workloads", group.workloads},
                      {"exact", ranks(group.exact)},
                      {"ignoring_case", ranks(group.ignoringCase)}});
  }
  nlohmann::ordered_json needles = nlohmann::ordered_json::array();
  for (const RankedNeedle& needle : ranking.needles) {
    nlohmann::ordered_json times = nlohmann::ordered_json::array();
    for (const NeedleTime& time : needle.times) {
      times.push_back({{"engine", time.engine},
                       {"nanoseconds", time.nanoseconds},
                       {"flagged", time.flagged}});
    }
    // match keeps -1 for a needle found nowhere, and the engines stay in the order sorted by time.
    needles.push_back({{"user_needle", needle.userNeedle},
                       {"needle", needle.needle},
                       {"needle_length", needle.needleLength},
                       {"text_length", needle.textLength},
                       {"mode", ModeName(needle.mode)},
                       {"match", needle.match},
                       {"engines", times}});
  }
  return {{"basis",
           "per workload, time per byte over the fastest engine's of its set (exact, or ignoring "
           "case); per group, the geometric mean over the workloads each engine ran, over the "
           "fastest engine's"},
          {"groups", groups},
          {"needles", needles}};
}

}  // namespace compare
