// Runs both programs as a user would, with standard input from /dev/null, and checks the
// whole report, what standard error says about the run, and the run whose report cannot be
// written. SEARCHBENCH_PROGRAM, SEARCHBENCH39_PROGRAM and SEARCHBENCH_LAUNCHER (a program that
// runs them, such as an emulator) in the environment override the built programs.
#include <gtest/gtest.h>
#include <sched.h>     // sched_getaffinity, sched_setaffinity: a processor to share
#include <signal.h>    // SIGPIPE, SIGXFSZ
#include <sys/wait.h>  // WIFEXITED, WEXITSTATUS
#include <unistd.h>    // fork, geteuid

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/disturbance.hpp"
#include "tests/support/child_process.hpp"

namespace {

// A run takes about a second natively; an emulator is allowed far more.
constexpr int kSilenceLimitMilliseconds = 300000;

std::string Launcher() { return child_process::EnvironmentOr("SEARCHBENCH_LAUNCHER", ""); }

// Runs the program, through the launcher when one is given, with stdin from /dev/null.
child_process::FullOutcome RunProgram(const std::string& program,
                                      const child_process::Setup& setup = {}) {
  std::vector<std::string> arguments;
  if (!Launcher().empty()) arguments.push_back(Launcher());
  arguments.push_back(program);
  return child_process::RunWith(arguments, setup, kSilenceLimitMilliseconds);
}

// Standard error's lines, without their line ends or the launcher's own notes.
std::vector<std::string> ErrorLines(const std::string& errors) {
  std::vector<std::string> lines;
  std::istringstream stream(errors);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("wine-run: ", 0) != 0) lines.push_back(line);
  }
  return lines;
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
  const child_process::FullOutcome run =
      RunProgram(child_process::EnvironmentOr(program.variable, program.built));
  ASSERT_TRUE(run.started) << "the program could not be started";
  ASSERT_TRUE(WIFEXITED(run.status)) << "the program did not exit normally";
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  // Standard error may say how the run went, never that it failed.
  for (const std::string& line : ErrorLines(run.errors)) {
    EXPECT_EQ(line.rfind(std::string(program.name) + ": warning: ", 0), 0u) << line;
  }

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

const Program kPrograms[] = {
    {"searchbench", "SEARCHBENCH_PROGRAM", SEARCHBENCH_PROGRAM, 2597},
    {"searchbench39", "SEARCHBENCH39_PROGRAM", SEARCHBENCH39_PROGRAM, 2619},
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, ReportTest, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                           return std::string(info.param.name);
                         });

// A setup with the given changes to the defaults.
template <typename Change>
child_process::Setup With(Change change) {
  child_process::Setup setup;
  change(setup);
  return setup;
}

using Output = child_process::Setup::Output;

std::string PathOf(const Program& program) {
  return child_process::EnvironmentOr(program.variable, program.built);
}

// Ways a user's shell loses the report: `>/dev/full`, `>&-`, `ulimit -f 1` with SIGXFSZ
// ignored, and `| head -c 100` with SIGPIPE ignored.
struct LostReport {
  const char* name;
  child_process::Setup setup;
  int error;  // the reason the system gives natively
};

void PrintTo(const LostReport& lost, std::ostream* out) { *out << lost.name; }

const LostReport kLostReports[] = {
    {"FullDevice", With([](auto& setup) { setup.output = Output::kFullDevice; }), ENOSPC},
    {"ClosedOutput", With([](auto& setup) { setup.output = Output::kClosed; }), EBADF},
    {"FileSizeLimit", With([](auto& setup) {
       setup.output = Output::kFile;
       setup.fileSizeLimit = 1024;
       setup.ignoredSignals = {SIGXFSZ};
     }),
     EFBIG},
    {"PipeClosedEarly", With([](auto& setup) {
       setup.closePipeAfter = 100;
       setup.ignoredSignals = {SIGPIPE};
     }),
     EPIPE},
};

class LostReportTest : public testing::TestWithParam<std::tuple<Program, LostReport>> {};

TEST_P(LostReportTest, SaysSoInOneLineAndFails) {
  const auto& [program, lost] = GetParam();
  if (!Launcher().empty() && lost.setup.fileSizeLimit != RLIM_INFINITY) {
    GTEST_SKIP() << "an emulator writes files of its own, which the limit stops first";
  }
  child_process::Setup setup = lost.setup;
  // A file of its own: ctest runs the two programs' cases at the same time.
  const std::string cutReport =
      testing::TempDir() + program.name + "_cut_report_" + std::to_string(getpid()) + ".txt";
  setup.outputFile = cutReport;
  const child_process::FullOutcome run = RunProgram(PathOf(program), setup);
  ASSERT_TRUE(run.started) << "the program could not be started";
  ASSERT_TRUE(WIFEXITED(run.status)) << "wait status " << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 1);

  const std::vector<std::string> lines = ErrorLines(run.errors);
  ASSERT_EQ(lines.size(), 1u) << run.errors;
  const std::string lead = std::string(program.name) + ": cannot write the report: ";
  EXPECT_EQ(lines[0].rfind(lead, 0), 0u) << lines[0];
  // An emulator's system has reasons of its own; natively it is the system's text.
  if (Launcher().empty()) {
    EXPECT_EQ(lines[0], lead + std::strerror(lost.error));
  } else {
    EXPECT_GT(lines[0].size(), lead.size()) << "no reason given";
  }

  if (lost.setup.output == Output::kFile) {
    std::ifstream file(cutReport, std::ios::binary);
    const std::string cut((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(cut.size(), lost.setup.fileSizeLimit);
    EXPECT_LT(cut.find(" timing crt_strstr\r\n"), 12u) << "not the start of a report";
    std::remove(cutReport.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, LostReportTest,
                         testing::Combine(testing::ValuesIn(kPrograms),
                                          testing::ValuesIn(kLostReports)),
                         [](const testing::TestParamInfo<std::tuple<Program, LostReport>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// The figures of every pass, by case, read from the report.
bool PassFigures(const std::string& output, disturbance::Figures (&figures)[kCases]) {
  bool endsWithLineEnd = false;
  const std::vector<std::string> lines = Lines(output, &endsWithLineEnd);
  if (lines.size() != 101) return false;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (size_t c = 0; c < kCases; ++c) {
      std::string label;
      if (!SplitLeadingNumber(lines[pass * (kCases + 1) + c], &figures[c][pass], &label)) {
        return false;
      }
    }
  }
  return true;
}

// The case's name in messages: its pass label without " timing " and without the library, in
// parentheses, that the Windows program takes the routine from.
std::string CaseName(size_t c) {
  const std::string words = std::string(kLabels[c].pass).substr(8);
  return words.substr(0, words.find(" ("));
}

// The warnings about one case that say the given thing ("passes spread by", "interrupted").
std::vector<std::string> Warnings(const std::vector<std::string>& lines, const Program& program,
                                  size_t c, const std::string& kind) {
  const std::string lead = std::string(program.name) + ": warning: " + CaseName(c) + ": ";
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind(lead, 0) == 0 && line.find(kind, lead.size()) != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

// The passes a warning of interruption puts down to context switches.
int SwitchedPasses(const std::string& warning) {
  const std::string label = "context switch: ";
  const size_t at = warning.find(label);
  return at == std::string::npos ? 0 : std::atoi(warning.c_str() + at + label.size());
}

// A processor this test may use, the last it is allowed on unless SEARCHBENCH_TEST_CPU names one.
int TestProcessor() {
  const std::string chosen = child_process::EnvironmentOr("SEARCHBENCH_TEST_CPU", "");
  if (!chosen.empty()) return std::atoi(chosen.c_str());
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  int last = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) last = cpu;
  }
  return last;
}

// The programs' own rules, checked against their own report and against the kernel's count of
// the times the run lost its processor: a warning where the rules call for one, none where
// they do not, and never more interrupted passes than the run had switches. Pinned to one
// processor, a run cannot move; a run that the kernel never preempted gives no warning of it.
TEST(RunWarnings, FollowTheReportAndTheSystemsCountOfSwitches) {
  if (!Launcher().empty()) GTEST_SKIP() << "the counts are those of the native system";
  constexpr int kRuns = 3;
  int quietRuns = 0;
  for (int r = 0; r < kRuns; ++r) {
    const Program& program = kPrograms[r % 2];
    const child_process::FullOutcome run =
        RunProgram(PathOf(program), With([](auto& setup) { setup.processor = TestProcessor(); }));
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    disturbance::Figures figures[kCases];
    ASSERT_TRUE(PassFigures(run.output, figures)) << run.output;
    const std::vector<std::string> lines = ErrorLines(run.errors);

    int switchedPasses = 0;
    for (size_t c = 0; c < kCases; ++c) {
      EXPECT_EQ(Warnings(lines, program, c, "passes spread by ").size(),
                disturbance::PassSpread(figures[c]).tooWide ? 1u : 0u)
          << CaseName(c) << "\n"
          << run.output << run.errors;
      EXPECT_EQ(Warnings(lines, program, c, "first pass ").size(),
                disturbance::FirstPassExcess(figures[c]).tooSlow ? 1u : 0u)
          << CaseName(c) << "\n"
          << run.output << run.errors;
      for (const std::string& warning : Warnings(lines, program, c, " passes interrupted (")) {
        EXPECT_EQ(warning.find("processor change"), std::string::npos) << warning;
        switchedPasses += SwitchedPasses(warning);
      }
    }
    EXPECT_LE(switchedPasses, run.usage.ru_nivcsw) << run.errors;
    if (run.usage.ru_nivcsw == 0) ++quietRuns;
  }
  if (quietRuns == 0) {
    std::cout << "no run went without a switch; the quiet case was not seen" << std::endl;
  }
}

// A busy process on the same processor takes it from the measurements now and then.
TEST(RunWarnings, ACompetingProcessOnTheSameProcessorIsReported) {
  if (!Launcher().empty()) GTEST_SKIP() << "the counters are those of the native system";
  const int processor = TestProcessor();
  const pid_t busy = fork();
  ASSERT_GE(busy, 0);
  if (busy == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    sched_setaffinity(0, sizeof one, &one);
    // Volatile, so that the loop is not one the compiler may assume to end.
    volatile uint64_t spins = 0;
    for (;;) {
      spins = spins + 1;
    }
  }
  const child_process::FullOutcome run =
      RunProgram(PathOf(kPrograms[0]), With([&](auto& setup) { setup.processor = processor; }));
  kill(busy, SIGKILL);
  waitpid(busy, nullptr, 0);
  ASSERT_TRUE(run.started);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
  size_t interrupted = 0;
  for (size_t c = 0; c < kCases; ++c) {
    interrupted +=
        Warnings(ErrorLines(run.errors), kPrograms[0], c, " passes interrupted (").size();
  }
  EXPECT_GT(interrupted, 0u) << run.errors;
}

TEST(RunWarnings, APriorityThatCannotBeRaisedIsTheFirstThingSaid) {
  if (!Launcher().empty()) GTEST_SKIP() << "the right to raise is the native system's";
  const std::string lead = "searchbench: warning: could not raise the priority (";
  const child_process::FullOutcome denied = RunProgram(
      PathOf(kPrograms[0]), With([](auto& setup) { setup.withoutPriorityRight = true; }));
  ASSERT_TRUE(WIFEXITED(denied.status) && WEXITSTATUS(denied.status) == 0) << denied.status;
  const std::vector<std::string> lines = ErrorLines(denied.errors);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            lead + std::strerror(EACCES) + "); figures may include time taken by other processes");

  if (geteuid() != 0) GTEST_SKIP() << "only root may raise its priority here";
  const child_process::FullOutcome allowed = RunProgram(PathOf(kPrograms[0]));
  EXPECT_EQ(allowed.errors.find(lead), std::string::npos) << allowed.errors;
}

}  // namespace
