// Reads back what a run of the program wrote: the report on standard output, laid out as the
// tests' own plan has it, and the one-line messages on standard error.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/shared_core.hpp"
#include "tests/support/expected_plan.hpp"

namespace report_reading {

using expected_plan::kCaseCount;
using expected_plan::kPasses;

inline const std::string kSeparator = "----------------------";
inline const std::string kPrompt = "Press any key to continue ...";
// Ten pass lines and an empty one per pass, a separator, ten summary lines, a separator, the
// prompt.
inline constexpr size_t kReportLines = kPasses * (kCaseCount + 1) + 1 + kCaseCount + 1 + 1;
static_assert(kReportLines == 101);

// Splits at "\r\n"; a lone "\n" or "\r" stays inside its line, where the checks catch it.
inline std::vector<std::string> Lines(const std::string& text, bool* endsWithLineEnd) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  *endsWithLineEnd = start == text.size();
  if (start != text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A signed decimal number as the report writes it: no plus sign, no leading zeros, 32 bits.
inline bool ParseNumber(const std::string& text, int32_t* value) {
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() <= digits || text.size() - digits > 10) return false;
  if (text[digits] == '0' && (text.size() > digits + 1 || digits == 1)) return false;
  int64_t magnitude = 0;
  for (size_t i = digits; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
  }
  const int64_t signedValue = digits ? -magnitude : magnitude;
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
  *value = static_cast<int32_t>(signedValue);
  return true;
}

// Splits a line into the number it starts with and the rest.
inline bool SplitLeadingNumber(const std::string& line, int32_t* value, std::string* rest) {
  size_t end = !line.empty() && line[0] == '-' ? 1 : 0;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  *rest = line.substr(end);
  return end > 0 && ParseNumber(line.substr(0, end), value);
}

// The report's numbers by case, and each way its text departs from the expected layout.
struct Report {
  int32_t figures[kCaseCount][kPasses] = {};
  int32_t means[kCaseCount] = {};
  int32_t lastResults[kCaseCount] = {};
  std::vector<std::string> faults;  // "line N: what", or one fault that stopped the reading
};

inline Report ReadReport(const std::string& output) {
  Report report;
  bool endsWithLineEnd = false;
  const std::vector<std::string> lines = Lines(output, &endsWithLineEnd);
  if (lines.size() != kReportLines) {
    report.faults.push_back(std::to_string(lines.size()) + " lines, not " +
                            std::to_string(kReportLines));
    return report;
  }
  if (!endsWithLineEnd) report.faults.push_back("the last line has no line end");
  size_t at = 0;
  const auto fault = [&](const std::string& what) {
    report.faults.push_back("line " + std::to_string(at + 1) + ": " + what + ": \"" + lines[at] +
                            "\"");
  };
  const auto expectLine = [&](const std::string& expected) {
    if (lines[at] != expected) fault("not \"" + expected + "\"");
    ++at;
  };

  for (int pass = 0; pass < kPasses; ++pass) {
    for (size_t c = 0; c < kCaseCount; ++c, ++at) {
      std::string label;
      if (!SplitLeadingNumber(lines[at], &report.figures[c][pass], &label)) {
        fault("no number first");
      } else if (label != expected_plan::kCases[c].passLabel) {
        fault("not the pass label \"" + std::string(expected_plan::kCases[c].passLabel) + "\"");
      }
    }
    expectLine("");
  }
  expectLine(kSeparator);
  for (size_t c = 0; c < kCaseCount; ++c, ++at) {
    const std::string summary = expected_plan::kCases[c].summaryLabel;
    std::string rest;
    if (!SplitLeadingNumber(lines[at], &report.means[c], &rest)) {
      fault("no mean first");
    } else if (rest.substr(0, summary.size()) != summary) {
      fault("not the summary label \"" + summary + "\" after the mean");
    } else if (!ParseNumber(rest.substr(summary.size()), &report.lastResults[c])) {
      fault("no last result after the label");
    }
  }
  expectLine(kSeparator);
  expectLine(kPrompt);
  return report;
}

inline std::string Joined(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += fault + "\n";
  return text;
}

// Standard error's lines, without their line ends or the launcher's own notes.
inline std::vector<std::string> ErrorLines(const std::string& errors) {
  std::vector<std::string> lines;
  std::istringstream stream(errors);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("wine-run: ", 0) != 0) lines.push_back(line);
  }
  return lines;
}

// The program's warnings about case c that say the given thing; all of them for "".
inline std::vector<std::string> Warnings(const std::vector<std::string>& lines,
                                         const std::string& program, size_t c,
                                         const std::string& kind) {
  const std::string lead =
      program + ": warning: " + expected_plan::NameOf(expected_plan::kCases[c]) + ": ";
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind(lead, 0) == 0 && line.find(kind, lead.size()) != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

// The number that follows label in a warning, or 0 when it says nothing of the kind.
inline int NumberAfter(const std::string& warning, const std::string& label) {
  const size_t at = warning.find(label);
  return at == std::string::npos ? 0 : std::atoi(warning.c_str() + at + label.size());
}

// The passes a warning of interruption puts down to context switches.
inline int SwitchedPasses(const std::string& warning) {
  return NumberAfter(warning, "context switch: ");
}

// What the line of SEARCHBENCH_SHOW_GAUGE=1 says: every reading and what the readings cost.
struct GaugeLine {
  shared_core::Readings readings;
  int64_t costTicks;
  int64_t runTicks;
};

inline std::optional<GaugeLine> ReadGaugeLine(const std::vector<std::string>& lines,
                                              const std::string& program) {
  static const std::regex kReading(R"((\d+)/(\d+))");
  static const std::regex kCost(R"(; cost (\d+) of (\d+) ticks$)");
  const std::string lead = program + ": gauge: start ";
  for (const std::string& line : lines) {
    if (line.rfind(lead, 0) != 0) continue;
    std::vector<shared_core::Reading> found;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), kReading);
         it != std::sregex_iterator(); ++it) {
      found.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
    }
    std::smatch cost;
    if (found.size() != 2 + 2 * kPasses || !std::regex_search(line, cost, kCost)) {
      return std::nullopt;
    }
    GaugeLine gauge = {{}, std::stoll(cost[1]), std::stoll(cost[2])};
    gauge.readings.start = found[0];
    gauge.readings.end = found.back();
    for (int pass = 0; pass < kPasses; ++pass) {
      gauge.readings.before[pass] = found[1 + 2 * pass];
      gauge.readings.after[pass] = found[2 + 2 * pass];
    }
    return gauge;
  }
  return std::nullopt;
}

// The warning of a shared core, "" when there is none.
inline std::string SharedCoreWarning(const std::vector<std::string>& lines,
                                     const std::string& program) {
  const std::string lead = program + ": warning: the processor was shared during ";
  for (const std::string& line : lines) {
    if (line.rfind(lead, 0) == 0) return line;
  }
  return "";
}

// Whether that warning speaks of case c: it names the case, or it names none because it
// speaks of every figure.
inline bool SharedCoreWarningCovers(const std::string& warning, size_t c) {
  if (warning.empty()) return false;
  static const std::regex kNamed("; it moved the means? of (.*) by ");
  std::smatch named;
  if (!std::regex_search(warning, named, kNamed)) {
    return warning.find("; it moved no case") == std::string::npos;
  }
  // "A", "A and B", "A, B and C": names hold neither commas nor " and ".
  std::string names = named[1];
  const size_t lastAnd = names.rfind(" and ");
  if (lastAnd != std::string::npos) names.replace(lastAnd, 5, ", ");
  std::istringstream list(names + ", ");
  const std::string name = expected_plan::NameOf(expected_plan::kCases[c]);
  for (std::string one; std::getline(list, one, ',');) {
    if (one.size() > 0 && one[0] == ' ') one.erase(0, 1);
    if (one == name) return true;
  }
  return false;
}

}  // namespace report_reading
