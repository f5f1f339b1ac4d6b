// The program's closing key wait on a pseudo-terminal, met as a person at a terminal meets it:
// a key typed during the passes is discarded, the first key after the prompt ends the run, and
// the terminal's settings are back as they were afterwards, also when a signal ends the wait;
// while the job is stopped the terminal is the user's, and once it continues, keys again.
#include <gtest/gtest.h>
#include <signal.h>        // the signals that end or stop the wait
#include <sys/resource.h>  // getpriority, the program's nice value during the wait
#include <sys/wait.h>      // WIFSIGNALED, WTERMSIG
#include <termios.h>       // termios, the settings compared

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/report_reading.hpp"
#include "tests/support/terminal_run.hpp"

namespace {

using terminal_run::Clock;
using terminal_run::TerminalRun;
using namespace std::chrono_literals;

using report_reading::kPrompt;

// Bounds that only keep a broken program from hanging the test; nothing is timed against them.
constexpr Clock::duration kRunBound = 120s;
constexpr Clock::duration kEndBound = 20s;
// The time a program that wrongly took the early key as the answer has to end.
constexpr Clock::duration kStillWaiting = 300ms;

void ExpectSameSettings(const termios& before, const termios& after) {
  EXPECT_EQ(after.c_iflag, before.c_iflag) << "input modes";
  EXPECT_EQ(after.c_oflag, before.c_oflag) << "output modes";
  EXPECT_EQ(after.c_cflag, before.c_cflag) << "control modes";
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "local modes";
  for (size_t i = 0; i < NCCS; ++i) {
    EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << "control character " << i;
  }
}

// What the program wrote after the prompt, or the whole output if there is no prompt.
std::string AfterPrompt(const std::string& output) {
  const size_t prompt = output.find(kPrompt);
  return prompt == output.npos ? output : output.substr(prompt + kPrompt.size());
}

TEST(KeyWait, KeyDuringThePassesIsDiscardedAndTheFirstKeyAfterThePromptEndsTheRun) {
  TerminalRun run(SEARCHBENCH_PROGRAM);
  const termios before = run.Settings();

  ASSERT_TRUE(run.ReadUntil([](const std::string& out) { return !out.empty(); }, kRunBound))
      << "no output";
  ASSERT_EQ(run.Output().find(kPrompt), std::string::npos)
      << "the passes were over before a key could be typed during them";
  run.Type("x");

  ASSERT_TRUE(run.ReadUntilContains(kPrompt, kRunBound)) << run.Output();
  run.ReadFor(kStillWaiting);
  EXPECT_FALSE(run.Ended()) << "the key typed during the passes ended the run";
  EXPECT_EQ(AfterPrompt(run.Output()), "");

  run.Type("k");
  const std::optional<int> status = run.WaitForEnd(kEndBound);
  ASSERT_TRUE(status.has_value()) << "the key after the prompt did not end the run";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  // The key itself is not echoed: only the line end follows the prompt.
  run.ReadUntil([](const std::string& out) { return AfterPrompt(out).size() >= 2; }, kEndBound);
  run.ReadFor(50ms);
  EXPECT_EQ(AfterPrompt(run.Output()), "\r\n");
  ExpectSameSettings(before, run.Settings());
}

// Waits until the program has switched the terminal to single keys, that is until the key
// wait has begun.
void AwaitKeyWait(TerminalRun& run) {
  ASSERT_TRUE(run.ReadUntilContains(kPrompt, kRunBound)) << run.Output();
  const Clock::time_point deadline = Clock::now() + kEndBound;
  while ((run.Settings().c_lflag & ICANON) != 0 && Clock::now() < deadline) run.ReadFor(1ms);
  ASSERT_EQ(run.Settings().c_lflag & ICANON, 0u) << "the wait did not switch to single keys";
}

TEST(KeyWait, ASignalIgnoredFromTheStartStaysIgnored) {
  TerminalRun run(SEARCHBENCH_PROGRAM, SIGHUP);
  const termios before = run.Settings();
  ASSERT_NO_FATAL_FAILURE(AwaitKeyWait(run));
  run.Signal(SIGHUP);
  run.ReadFor(kStillWaiting);
  EXPECT_FALSE(run.Ended()) << "the ignored signal ended the run";
  run.Type("k");
  const std::optional<int> status = run.WaitForEnd(kEndBound);
  ASSERT_TRUE(status.has_value()) << "the key after the prompt did not end the run";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  ExpectSameSettings(before, run.Settings());
}

struct EndingSignal {
  const char* name;
  std::function<void(TerminalRun&)> deliver;
  int signalNumber;
};

void PrintTo(const EndingSignal& ending, std::ostream* out) { *out << ending.name; }

class KeyWaitEndedBySignal : public testing::TestWithParam<EndingSignal> {};

TEST_P(KeyWaitEndedBySignal, PutsTheTerminalBack) {
  TerminalRun run(SEARCHBENCH_PROGRAM);
  const termios before = run.Settings();
  // The signal must come once the wait has begun.
  ASSERT_NO_FATAL_FAILURE(AwaitKeyWait(run));

  GetParam().deliver(run);
  const std::optional<int> status = run.WaitForEnd(kEndBound);
  ASSERT_TRUE(status.has_value()) << "the signal did not end the run";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam().signalNumber)
      << "wait status " << *status;
  ExpectSameSettings(before, run.Settings());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, KeyWaitEndedBySignal,
    testing::Values(
        EndingSignal{"Terminate", [](TerminalRun& run) { run.Signal(SIGTERM); }, SIGTERM},
        EndingSignal{"HangUp", [](TerminalRun& run) { run.Signal(SIGHUP); }, SIGHUP},
        // Signals a user meets less often, such as timeout -s ALRM, whose default also ends.
        EndingSignal{"Alarm", [](TerminalRun& run) { run.Signal(SIGALRM); }, SIGALRM},
        EndingSignal{"User1", [](TerminalRun& run) { run.Signal(SIGUSR1); }, SIGUSR1},
        EndingSignal{"BrokenPipe", [](TerminalRun& run) { run.Signal(SIGPIPE); }, SIGPIPE},
        EndingSignal{"VirtualAlarm", [](TerminalRun& run) { run.Signal(SIGVTALRM); }, SIGVTALRM},
        EndingSignal{"RealTime", [](TerminalRun& run) { run.Signal(SIGRTMIN + 1); }, SIGRTMIN + 1},
        // The terminal's interrupt character, as a person stops a program.
        EndingSignal{"InterruptKey",
                     [](TerminalRun& run) {
                       const char key[] = {static_cast<char>(run.Settings().c_cc[VINTR]), '\0'};
                       run.Type(key);
                     },
                     SIGINT}),
    [](const testing::TestParamInfo<EndingSignal>& info) { return info.param.name; });

// An arrow or a function key sends several bytes; the first ends the wait, and the rest must
// not reach the shell as text typed at it.
TEST(KeyWait, AKeyOfSeveralBytesLeavesNoneOfThemBehind) {
  TerminalRun run(SEARCHBENCH_PROGRAM);
  ASSERT_NO_FATAL_FAILURE(AwaitKeyWait(run));
  run.Type("\x1b[A");
  const std::optional<int> status = run.WaitForEnd(kEndBound);
  ASSERT_TRUE(status.has_value()) << "the key did not end the run";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  EXPECT_EQ(run.PendingInput(), "");
}

struct Stop {
  const char* name;
  std::function<void(TerminalRun&)> deliver;
  bool catchable;  // SIGSTOP is not: the program cannot put the terminal back before it
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

class KeyWaitStopped : public testing::TestWithParam<Stop> {};

// As Ctrl-Z and then fg at a shell: while the job is stopped the terminal has the user's
// settings, and once it continues it is back in key mode, where a key ends the wait unechoed.
TEST_P(KeyWaitStopped, GivesTheTerminalBackAndTakesKeysAgainOnContinuing) {
  TerminalRun run(SEARCHBENCH_PROGRAM);
  const termios before = run.Settings();
  ASSERT_NO_FATAL_FAILURE(AwaitKeyWait(run));

  GetParam().deliver(run);
  const Clock::time_point deadline = Clock::now() + kEndBound;
  while (!run.Stopped() && Clock::now() < deadline) run.ReadFor(1ms);
  ASSERT_TRUE(run.Stopped()) << "the job did not stop";
  if (GetParam().catchable) {
    ExpectSameSettings(before, run.Settings());
  } else {
    // What a shell does when its job stops: its own settings back.
    run.SetSettings(before);
  }

  run.Signal(SIGCONT);
  const Clock::time_point keys = Clock::now() + kEndBound;
  while ((run.Settings().c_lflag & ICANON) != 0 && Clock::now() < keys) run.ReadFor(1ms);
  EXPECT_EQ(run.Settings().c_lflag & (ICANON | ECHO), 0u) << "not in key mode after continuing";
  run.Type("k");
  const std::optional<int> status = run.WaitForEnd(kEndBound);
  ASSERT_TRUE(status.has_value()) << "the key after continuing did not end the run";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  run.ReadFor(50ms);
  EXPECT_EQ(AfterPrompt(run.Output()), "\r\n") << "the key was echoed";
  ExpectSameSettings(before, run.Settings());
}

INSTANTIATE_TEST_SUITE_P(
    Stops, KeyWaitStopped,
    testing::Values(
        // The terminal's suspend character, as a person stops a job.
        Stop{"SuspendKey",
             [](TerminalRun& run) {
               const char key[] = {static_cast<char>(run.Settings().c_cc[VSUSP]), '\0'};
               run.Type(key);
             },
             true},
        Stop{"TerminalStop", [](TerminalRun& run) { run.Signal(SIGTSTP); }, true},
        Stop{"BackgroundRead", [](TerminalRun& run) { run.Signal(SIGTTIN); }, true},
        Stop{"Stop", [](TerminalRun& run) { run.Signal(SIGSTOP); }, false}),
    [](const testing::TestParamInfo<Stop>& info) { return info.param.name; });

// Under nice -n 19 the wait, like everything outside the measurements, runs at 19, not 0.
TEST(KeyWait, RunsAtTheNiceValueTheRunStartedWith) {
  constexpr int kStartingNice = 19;
  TerminalRun run(SEARCHBENCH_PROGRAM, 0, kStartingNice);
  ASSERT_NO_FATAL_FAILURE(AwaitKeyWait(run));
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(run.ProgramId())), kStartingNice);
  run.Type("k");
  const std::optional<int> status = run.WaitForEnd(kEndBound);
  ASSERT_TRUE(status.has_value()) << "the key after the prompt did not end the run";
}

}  // namespace
