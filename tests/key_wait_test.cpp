// The program's closing key wait on a pseudo-terminal, met as a person at a terminal meets it:
// a key typed during the passes is discarded, the first key after the prompt ends the run, and
// the terminal's settings are back as they were afterwards, also when a signal ends the wait.
#include <gtest/gtest.h>
#include <signal.h>    // the signals that end the wait
#include <sys/wait.h>  // WIFSIGNALED, WTERMSIG
#include <termios.h>   // termios, the settings compared

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/terminal_run.hpp"

namespace {

using terminal_run::Clock;
using terminal_run::TerminalRun;
using namespace std::chrono_literals;

constexpr char kPrompt[] = "Press any key to continue ...";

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
  return prompt == output.npos ? output : output.substr(prompt + std::strlen(kPrompt));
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
        // The terminal's interrupt character, as a person stops a program.
        EndingSignal{"InterruptKey",
                     [](TerminalRun& run) {
                       const char key[] = {static_cast<char>(run.Settings().c_cc[VINTR]), '\0'};
                       run.Type(key);
                     },
                     SIGINT}),
    [](const testing::TestParamInfo<EndingSignal>& info) { return info.param.name; });

}  // namespace
