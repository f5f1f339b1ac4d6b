/*
 * Reduces the repetitions of a benchmark to one Summary and writes the summaries as JSON.
 * Summarize first chooses which repetitions to keep by whether their core was shared, then takes
 * medians and the noise flags from those alone.
 */
#include "compare/harness/repetitions.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace compare {
namespace {

// Needs at least one value. It sorts its own copy, so the caller's order is untouched: 10, 1, 3, 2
// gives 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The sample standard deviation over the mean, as the library's cv aggregate; 0 for fewer than
// two values.
double VariationOf(const std::vector<double>& values) {
  // One value would make the divisor below, size() - 1, zero.
  if (values.size() < 2) return 0;
  const double mean = std::accumulate(values.begin(), values.end(), 0.0) / values.size();
  double squares = 0;
  for (const double value : values) squares += (value - mean) * (value - mean);
  return mean > 0 ? std::sqrt(squares / (values.size() - 1)) / mean : 0;
}

const char kMedianRule[] =
    "the median of the kept repetitions (the mean of the middle two of an even count): those on "
    "an unshared core, as the core gauge read it, where they are at least half of them, else "
    "every one";

}  // namespace

std::vector<std::string> Summary::Flags() const {
  std::vector<std::string> words;
  if (noisy) words.push_back("noisy");
  if (descheduled) words.push_back("descheduled");
  if (sharedCore) words.push_back("shared core");
  return words;
}

Summary Summarize(const std::vector<Repetition>& repetitions) {
  Summary summary;
  size_t shared = 0;
  // A repetition whose core state is unknown counts as unshared.
  for (const Repetition& repetition : repetitions) shared += repetition.coreShared.value_or(false);
  // Set only above half: 2 shared of 4 leaves it false and the other two are kept, while 3 of 4
  // sets it and all four are kept.
  summary.sharedCore = 2 * shared > repetitions.size();
  for (size_t i = 0; i < repetitions.size(); ++i) {
    if (summary.sharedCore || shared == 0 || !repetitions[i].coreShared.value_or(false)) {
      summary.kept.push_back(i);
    }
  }
  std::vector<double> real;
  std::vector<double> rates;
  double realSum = 0;
  double cpuSum = 0;
  for (const size_t i : summary.kept) {
    const Repetition& repetition = repetitions[i];
    real.push_back(repetition.realNanoseconds);
    realSum += repetition.realNanoseconds;
    cpuSum += repetition.cpuNanoseconds;
    if (repetition.bytesPerSecond) rates.push_back(*repetition.bytesPerSecond);
  }
  // Without repetitions there is no median to take, and the summary keeps its defaults.
  if (real.empty()) return summary;
  summary.realNanoseconds = Median(real);
  if (!rates.empty()) summary.bytesPerSecond = Median(rates);
  summary.noisy = VariationOf(real) > kNoisyLimit;
  // The share of real time beyond CPU time: sums of 120 and 100 give 0.2. A CPU sum of 0 never
  // flags.
  summary.descheduled = cpuSum > 0 && realSum / cpuSum - 1 > kDescheduledLimit;
  return summary;
}

nlohmann::ordered_json SummariesJson(const std::map<std::string, Summary>& byRun) {
  nlohmann::ordered_json each = nlohmann::ordered_json::object();
  for (const auto& [run, summary] : byRun) {
    // A missing rate is written as null, which keeps it apart from a rate of 0.
    each[run] = {{"kept", summary.kept},
                 {"real_time", summary.realNanoseconds},
                 {"bytes_per_second", summary.bytesPerSecond
                                          ? nlohmann::ordered_json(*summary.bytesPerSecond)
                                          : nlohmann::ordered_json()},
                 {"flags", summary.Flags()}};
  }
  return {{"rule", kMedianRule},
          {"time_unit", "ns"},
          {"noisy_above", kNoisyLimit},
          {"descheduled_above", kDescheduledLimit},
          {"benchmarks", each}};
}

}  // namespace compare
