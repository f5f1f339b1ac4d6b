// Runs both programs as a user would, with standard input from /dev/null, and checks the
// whole report. SEARCHBENCH_PROGRAM, SEARCHBENCH39_PROGRAM and SEARCHBENCH_LAUNCHER (a program
// that runs them, such as an emulator) in the environment override the built programs.
#include <gtest/gtest.h>
#include <sys/wait.h>  // WIFEXITED, WEXITSTATUS

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"

namespace {

// A run takes about a second natively; an emulator is allowed far more.
constexpr int kSilenceLimitMilliseconds = 300000;

// Runs the program, through the launcher when one is given, with stdin from /dev/null.
child_process::Outcome RunProgram(const std::string& program) {
  std::vector<std::string> arguments;
  const std::string launcher = child_process::EnvironmentOr("SEARCHBENCH_LAUNCHER", "");
  if (!launcher.empty()) arguments.push_back(launcher);
  arguments.push_back(program);
  return child_process::Run(arguments, kSilenceLimitMilliseconds);
}

// Splits at "\r\n"; a lone "\n" or "\r" stays inside its line, where the checks catch it.
std::vector<std::string> Lines(const std::string& text, bool* endsWithLineEnd) {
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
bool ParseNumber(const std::string& text, int32_t* value) {
  const size_t digits = text[0] == '-' ? 1 : 0;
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
bool SplitLeadingNumber(const std::string& line, int32_t* value, std::string* rest) {
  size_t end = line[0] == '-' ? 1 : 0;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  *rest = line.substr(end);
  return end > 0 && ParseNumber(line.substr(0, end), value);
}

struct Label {
  const char* pass;
  const char* summary;
};
constexpr Label kLabels[] = {
    {" timing crt_strstr", " average crt_strstr\tres="},
    {" timing finstr", " average finstr\tres="},
    {" timing InStringL", " average InStringL\tres="},
    {" timing InstrCi 1s", " average InstrCi 1s\tres="},
    {" timing InstrCi 2s", " average InstrCi 2s\tres="},
    {" timing InstrCi 1L", " average InstrCi 1L\tres="},
    {" timing InstrCi 2L", " average InstrCi 2L\tres="},
    {" timing Boyer-Moore short", " avg Boyer-Moore s\tres="},
    {" timing Boyer-Moore long", " avg Boyer-Moore L\tres="},
    {" timing StrStrI (shlwapi.dll)", " average StrStrI\tres="},
};
constexpr size_t kCases = std::size(kLabels);
constexpr size_t kPointerCases[] = {0, 2, 3, 4, 5, 6, 9};
constexpr int kPasses = 8;
const std::string kSeparator = "----------------------";
const std::string kPrompt = "Press any key to continue ...";

struct Program {
  const char* name;
  const char* variable;
  const char* built;
  int32_t longPatternOffset;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

class ReportTest : public testing::TestWithParam<Program> {};

TEST_P(ReportTest, WritesTheWholeReport) {
  const Program& program = GetParam();
  const child_process::Outcome run =
      RunProgram(child_process::EnvironmentOr(program.variable, program.built));
  ASSERT_TRUE(run.started) << "the program could not be started";
  ASSERT_TRUE(WIFEXITED(run.status)) << "the program did not exit normally";
  EXPECT_EQ(WEXITSTATUS(run.status), 0);

  bool endsWithLineEnd = false;
  const std::vector<std::string> lines = Lines(run.output, &endsWithLineEnd);
  ASSERT_EQ(lines.size(), 101u) << run.output;
  EXPECT_TRUE(endsWithLineEnd);

  // Passes: ten numbered lines and an empty one each; the mean is the signed sum shifted right.
  int64_t totals[kCases] = {};
  size_t at = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (size_t c = 0; c < kCases; ++c, ++at) {
      int32_t average;
      std::string label;
      ASSERT_TRUE(SplitLeadingNumber(lines[at], &average, &label)) << "line " << at + 1;
      EXPECT_EQ(label, kLabels[c].pass) << "line " << at + 1;
      totals[c] += average;
    }
    EXPECT_EQ(lines[at++], "") << "line " << at;
  }

  EXPECT_EQ(lines[at++], kSeparator);
  int32_t lastResults[kCases];
  for (size_t c = 0; c < kCases; ++c, ++at) {
    int32_t mean;
    std::string rest;
    ASSERT_TRUE(SplitLeadingNumber(lines[at], &mean, &rest)) << "line " << at + 1;
    EXPECT_EQ(mean, static_cast<int32_t>(totals[c] >> 3)) << kLabels[c].summary;
    const std::string summary = kLabels[c].summary;
    ASSERT_EQ(rest.substr(0, summary.size()), summary) << "line " << at + 1;
    ASSERT_TRUE(ParseNumber(rest.substr(summary.size()), &lastResults[c])) << "line " << at + 1;
  }
  EXPECT_EQ(lines[at++], kSeparator);
  EXPECT_EQ(lines[at++], kPrompt);

  EXPECT_EQ(lastResults[1], 2619) << "finstr";
  EXPECT_EQ(lastResults[7], 2619) << "Boyer-Moore short";
  EXPECT_EQ(lastResults[8], program.longPatternOffset) << "Boyer-Moore long";
  // Every pointer case finds the same character of the haystack.
  EXPECT_NE(lastResults[kPointerCases[0]], 0);
  for (size_t c : kPointerCases) {
    EXPECT_EQ(lastResults[c], lastResults[kPointerCases[0]]) << kLabels[c].summary;
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, ReportTest,
    testing::Values(Program{"searchbench", "SEARCHBENCH_PROGRAM", SEARCHBENCH_PROGRAM, 2597},
                    Program{"searchbench39", "SEARCHBENCH39_PROGRAM", SEARCHBENCH39_PROGRAM, 2619}),
    [](const testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
