// Runs both programs as a user would, with standard input from /dev/null, and checks the
// whole report, what standard error says about the run, and the run whose report cannot be
// written. SEARCHBENCH_PROGRAM, SEARCHBENCH39_PROGRAM and SEARCHBENCH_LAUNCHER (a program that
// runs them, such as an emulator) in the environment override the built programs.
#include <gtest/gtest.h>
#include <sched.h>     // sched_setaffinity: a processor to share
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
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/disturbance.hpp"
#include "driver/shared_core.hpp"
#include "platform/processor.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/expected_plan.hpp"
#include "tests/support/report_reading.hpp"
#include "tests/support/scoped_environment.hpp"

namespace {

using expected_plan::kCaseCount;
using expected_plan::kCases;
using expected_plan::Result;
using report_reading::ErrorLines;
using report_reading::ReadReport;
using report_reading::Report;
using report_reading::Warnings;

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

struct Program {
  const char* name;
  const char* variable;
  const char* built;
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

  const Report report = ReadReport(run.output);
  ASSERT_TRUE(report.faults.empty()) << report_reading::Joined(report.faults) << run.output;

  // The mean is the sum of the passes' figures shifted right, and every pointer case finds the
  // same character of the haystack.
  const int32_t* wings = nullptr;
  for (size_t c = 0; c < kCaseCount; ++c) {
    SCOPED_TRACE(expected_plan::NameOf(kCases[c]));
    int64_t total = 0;
    for (const int32_t figure : report.figures[c]) total += figure;
    EXPECT_EQ(report.means[c], static_cast<int32_t>(total >> 3));
    switch (kCases[c].result) {
      case Result::kAddressOfWings:
        if (wings == nullptr) wings = &report.lastResults[c];
        EXPECT_NE(report.lastResults[c], 0);
        EXPECT_EQ(report.lastResults[c], *wings);
        break;
      case Result::kWingsOffset:
        EXPECT_EQ(report.lastResults[c], expected_plan::kWingsOffset);
        break;
      case Result::kLongPatternOffset:
        EXPECT_EQ(report.lastResults[c],
                  expected_plan::ProgramNamed(program.name).longPatternOffset);
        break;
    }
  }
}

const Program kPrograms[] = {
    {"searchbench", "SEARCHBENCH_PROGRAM", SEARCHBENCH_PROGRAM},
    {"searchbench39", "SEARCHBENCH39_PROGRAM", SEARCHBENCH39_PROGRAM},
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

  std::vector<std::string> lines = ErrorLines(run.errors);
  // A user without the right to raise the priority is told so first, as in every run.
  if (!lines.empty() &&
      lines[0].find(": warning: could not raise the priority (") != std::string::npos) {
    lines.erase(lines.begin());
  }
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
    EXPECT_LT(cut.find(kCases[0].passLabel + std::string("\r\n")), 12u)
        << "not the start of a report";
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

// The programs' own rules, checked against their own report, their gauge's readings and the
// kernel's count of the times the run lost its processor: a warning of a shared core where the
// readings call for one, naming the passes they read as shared; a case's own warning where the
// rules call for one, naming the mean, the median and the passes that moved it, unless the
// gauge's line speaks of the case; a moved median only where most passes were interrupted;
// and never more interrupted passes than the run had switches. Pinned to one processor, a run
// cannot move.
TEST(RunWarnings, FollowTheReportTheGaugeAndTheSystemsCountOfSwitches) {
  if (!Launcher().empty()) GTEST_SKIP() << "the counts are those of the native system";
  constexpr int kRuns = 3;
  const std::string shared = " may include time taken by other processes: ";
  const platform::ProcessorIdentity processor = platform::IdentifyProcessor();
  const int64_t unsharedRatio =
      shared_core::UnsharedRatio(processor.vendor, processor.family, processor.model);
  const ScopedEnvironment showGauge("SEARCHBENCH_SHOW_GAUGE", "1");
  int quietRuns = 0;
  for (int r = 0; r < kRuns; ++r) {
    const Program& program = kPrograms[r % 2];
    const child_process::FullOutcome run =
        RunProgram(PathOf(program),
                   With([](auto& setup) { setup.processor = child_process::TestProcessor(); }));
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    const Report report = ReadReport(run.output);
    ASSERT_TRUE(report.faults.empty()) << report_reading::Joined(report.faults) << run.output;
    const std::vector<std::string> lines = ErrorLines(run.errors);

    const std::optional<report_reading::GaugeLine> gauge =
        report_reading::ReadGaugeLine(lines, program.name);
    ASSERT_TRUE(gauge) << run.errors;
    EXPECT_LT(gauge->costTicks, gauge->runTicks / 10) << run.errors;
    const shared_core::Verdict verdict = shared_core::Judge(gauge->readings, unsharedRatio);
    const std::string sharedCore = report_reading::SharedCoreWarning(lines, program.name);
    std::string passes;
    shared_core::SayPasses(verdict.shared, [&](const char* text) { passes += text; });
    if (verdict.shared == 0) {
      EXPECT_EQ(sharedCore, "") << run.errors;
    } else {
      EXPECT_EQ(sharedCore.find(std::string(program.name) +
                                ": warning: the processor was shared during " + passes +
                                (verdict.changed != 0 ? " (" : ": ")),
                0u)
          << run.errors;
    }

    int64_t switchedPasses = 0;
    for (size_t c = 0; c < kCaseCount; ++c) {
      const std::vector<std::string> warnings = Warnings(lines, program.name, c, "");
      const disturbance::MeanCheck check = disturbance::CheckMean(report.figures[c]);
      const std::string context =
          std::string(expected_plan::NameOf(kCases[c])) + "\n" + run.output + run.errors;
      ASSERT_LE(warnings.size(), 1u) << context;
      if (warnings.empty()) {
        EXPECT_TRUE(!check.moved || report_reading::SharedCoreWarningCovers(sharedCore, c))
            << context;
        continue;
      }
      const std::string& warning = warnings[0];
      EXPECT_NE(warning.find(": mean " + std::to_string(check.mean) + " "), std::string::npos)
          << context;
      if (check.moved) {
        EXPECT_NE(
            warning.find(" the median of its passes (" + std::to_string(check.median) + "); "),
            std::string::npos)
            << context;
        for (int pass = 0; pass < disturbance::kPasses; ++pass) {
          const std::string named = "pass " + std::to_string(pass + 1) + " read " +
                                    std::to_string(report.figures[c][pass]);
          EXPECT_EQ(warning.find(named) != std::string::npos, (check.responsible >> pass & 1) != 0)
              << named << "\n"
              << context;
        }
      }
      const bool medianMoved = warning.find(shared) != std::string::npos;
      EXPECT_TRUE(check.moved || medianMoved) << context;
      if (medianMoved) {
        EXPECT_TRUE(disturbance::MedianMayBeMoved(report_reading::NumberAfter(warning, shared)))
            << context;
      }
      EXPECT_EQ(warning.find("processor change"), std::string::npos) << warning;
      switchedPasses += report_reading::SwitchedPasses(warning);
    }
    EXPECT_LE(switchedPasses, run.usage.ru_nivcsw) << run.errors;
    if (lines.size() == 1) ++quietRuns;
  }
  if (quietRuns == 0) std::cout << "no run went without a warning; the quiet case was not seen\n";
}

// A busy process on the same processor takes it from the measurements now and then.
TEST(RunWarnings, ACompetingProcessOnTheSameProcessorIsReported) {
  if (!Launcher().empty()) GTEST_SKIP() << "the counters are those of the native system";
  const int processor = child_process::TestProcessor();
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
  size_t warned = 0;
  for (size_t c = 0; c < kCaseCount; ++c) {
    warned += Warnings(ErrorLines(run.errors), kPrograms[0].name, c, "").size();
  }
  EXPECT_GT(warned, 0u) << run.errors;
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
