// What a benchmark's figures are, taken from its repetitions: one rule, decided here and written
// into the JSON, so that the roofline refusal, the ranking at the end of a run and the scripts
// all read the same median and the same flags.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace compare {

// One repetition as the library reported it.
struct Repetition {
  double realNanoseconds;  // real time per iteration
  double cpuNanoseconds;   // processor time per iteration
  std::optional<double> bytesPerSecond = {};
  // The core gauge's verdict on it, where the processor's unshared core is known: shared, and
  // the share of an unshared core's throughput its more shared reading gave.
  std::optional<bool> coreShared = {};
  double coreShare = 1;
};

// A benchmark whose kept repetitions spread more than this (standard deviation over mean) is
// noisy.
inline constexpr double kNoisyLimit = 0.05;
// Real time above processor time by more than this share: the thread waited off the processor.
inline constexpr double kDescheduledLimit = 0.02;

// What one benchmark's figures are.
struct Summary {
  // The repetitions the figures come from, by their place among the benchmark's repetitions:
  // those on an unshared core where they are at least half of them, since one on a shared core
  // reads up to twice the figure; else every one.
  std::vector<size_t> kept;
  // The medians of the kept repetitions (the mean of the middle two of an even count).
  double realNanoseconds = 0;
  std::optional<double> bytesPerSecond;
  bool noisy = false;        // the kept repetitions' coefficient of variation beyond kNoisyLimit
  bool descheduled = false;  // their real time beyond their processor time by kDescheduledLimit
  bool sharedCore = false;   // more than half of the repetitions on a shared core

  bool Flagged() const { return noisy || descheduled || sharedCore; }
  // "noisy", "descheduled", "shared core": the words the tables and the ranking use.
  std::vector<std::string> Flags() const;
};

// The summary of a benchmark's repetitions, at least one, in the order they ran.
Summary Summarize(const std::vector<Repetition>& repetitions);

// The summaries by the run's name, with the rule in words: the JSON object the run's context
// hands to the scripts.
nlohmann::ordered_json SummariesJson(const std::map<std::string, Summary>& byRun);

}  // namespace compare
