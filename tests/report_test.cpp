// Runs both programs as a user would, with standard input from /dev/null, and checks the
// whole report. SEARCHBENCH_PROGRAM, SEARCHBENCH39_PROGRAM and SEARCHBENCH_LAUNCHER (a program
// that runs them, such as an emulator) in the environment override the built programs.
#include <fcntl.h>  // open
#include <gtest/gtest.h>
#include <poll.h>      // poll, to bound the wait for a stuck program
#include <signal.h>    // kill
#include <spawn.h>     // posix_spawn
#include <sys/wait.h>  // waitpid
#include <unistd.h>    // pipe, read, close

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProgramRun {
  std::string output;
  int status = -1;
};

// Runs the program with stdin from /dev/null and returns what it wrote to stdout.
ProgramRun RunProgram(const std::string& program) {
  std::vector<std::string> argv;
  if (const char* launcher = std::getenv("SEARCHBENCH_LAUNCHER"); launcher && *launcher) {
    argv.push_back(launcher);
  }
  argv.push_back(program);
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);

  int output[2];
  if (pipe(output) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  posix_spawn_file_actions_addclose(&actions, output[1]);
  pid_t child;
  const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  ProgramRun run;
  if (spawned != 0) {
    close(output[0]);
    return run;
  }

  // A run takes about a second natively; an emulator is allowed far more.
  constexpr int kTimeoutMilliseconds = 300000;
  char chunk[4096];
  for (;;) {
    pollfd readable = {output[0], POLLIN, 0};
    if (poll(&readable, 1, kTimeoutMilliseconds) <= 0) {
      kill(child, SIGKILL);
      break;
    }
    const ssize_t got = read(output[0], chunk, sizeof chunk);
    if (got <= 0) break;
    run.output.append(chunk, static_cast<size_t>(got));
  }
  close(output[0]);
  waitpid(child, &run.status, 0);
  return run;
}

std::string ProgramPath(const char* variable, const char* built) {
  const char* path = std::getenv(variable);
  return path && *path ? path : built;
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

class ReportTest : public testing::TestWithParam<Program> {};

TEST_P(ReportTest, WritesTheWholeReport) {
  const Program& program = GetParam();
  const ProgramRun run = RunProgram(ProgramPath(program.variable, program.built));
  ASSERT_TRUE(WIFEXITED(run.status)) << "the program did not exit normally";
  EXPECT_EQ(WEXITSTATUS(run.status), 0);

  bool endsWithLineEnd = false;
  const std::vector<std::string> lines = Lines(run.output, &endsWithLineEnd);
  ASSERT_EQ(lines.size(), 101u) << run.output;
  EXPECT_TRUE(endsWithLineEnd);

  // Passes: ten numbered lines and an empty one each; the mean truncates the unsigned total.
  uint32_t totals[kCases] = {};
  size_t at = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (size_t c = 0; c < kCases; ++c, ++at) {
      int32_t average;
      std::string label;
      ASSERT_TRUE(SplitLeadingNumber(lines[at], &average, &label)) << "line " << at + 1;
      EXPECT_EQ(label, kLabels[c].pass) << "line " << at + 1;
      totals[c] += static_cast<uint32_t>(average);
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
