// The program's closing key wait on a pseudo-terminal, met as a person at a terminal meets it:
// a key typed during the passes is discarded, the first key after the prompt ends the run, and
// the terminal's settings are back as they were afterwards, also when a signal ends the wait.
#include <fcntl.h>  // open, posix_openpt
#include <gtest/gtest.h>
#include <poll.h>       // poll, reads that give up at a deadline
#include <signal.h>     // kill, the signals that end the wait
#include <stdlib.h>     // grantpt, unlockpt, ptsname
#include <sys/ioctl.h>  // TIOCSCTTY
#include <sys/wait.h>   // waitpid
#include <termios.h>    // tcgetattr, tcsetattr
#include <unistd.h>     // fork, setsid, execl

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kPrompt[] = "Press any key to continue ...";

// Bounds that only keep a broken program from hanging the test; nothing is timed against them.
constexpr Clock::duration kRunBound = 120s;
constexpr Clock::duration kEndBound = 20s;
// The time a program that wrongly took the early key as the answer has to end.
constexpr Clock::duration kStillWaiting = 300ms;

// One run of a program whose standard input, output and error are a new pseudo-terminal, its
// controlling terminal. The terminal starts as a person's does, line editing and echo on, but
// without output processing, so the program's line ends arrive as it wrote them.
class TerminalRun {
 public:
  // ignoredSignal, when not 0, is ignored by the program from its start, as under nohup.
  explicit TerminalRun(const char* program, int ignoredSignal = 0) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    const std::string terminalPath = ptsname(master_);
    // Held open so that the terminal and its settings outlive the program.
    terminal_ = open(terminalPath.c_str(), O_RDWR | O_NOCTTY);
    if (terminal_ < 0) throw std::runtime_error("cannot open " + terminalPath);
    termios settings = Settings();
    settings.c_lflag |= ICANON | ECHO | ISIG;
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(terminal_, TCSANOW, &settings);

    child_ = fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) StartProgram(program, terminalPath.c_str(), ignoredSignal);
  }

  ~TerminalRun() {
    if (child_ > 0 && !status_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(terminal_);
    close(master_);
  }

  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  termios Settings() const {
    termios settings = {};
    tcgetattr(terminal_, &settings);
    return settings;
  }

  void Type(const char* keys) {
    const size_t length = std::strlen(keys);
    ASSERT_EQ(write(master_, keys, length), static_cast<ssize_t>(length));
  }

  void Signal(int signalNumber) const { kill(child_, signalNumber); }

  const std::string& Output() const { return output_; }

  // Reads the program's output until done(output) holds; false if it does not within bound.
  bool ReadUntil(const std::function<bool(const std::string&)>& done, Clock::duration bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    while (!done(output_)) {
      if (!ReadSome(deadline)) return false;
    }
    return true;
  }

  bool ReadUntilContains(const std::string& text, Clock::duration bound) {
    return ReadUntil([&](const std::string& out) { return out.find(text) != out.npos; }, bound);
  }

  // Reads whatever arrives within the span.
  void ReadFor(Clock::duration span) {
    const Clock::time_point deadline = Clock::now() + span;
    while (ReadSome(deadline)) {
    }
  }

  // The wait status once the program has ended, reading its output meanwhile so that it is
  // never blocked on a full terminal; nothing if it is still running after bound.
  std::optional<int> WaitForEnd(Clock::duration bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    while (!Ended() && Clock::now() < deadline) ReadFor(5ms);
    return status_;
  }

  bool Ended() {
    int status;
    if (!status_ && waitpid(child_, &status, WNOHANG) == child_) status_ = status;
    return status_.has_value();
  }

 private:
  // In the child between fork and exec: only async-signal-safe calls.
  [[noreturn]] void StartProgram(const char* program, const char* terminalPath, int ignoredSignal) {
    // Closed first: when the test started without standard input, one of them may be 0.
    close(terminal_);
    close(master_);
    setsid();
    const int terminal = open(terminalPath, O_RDWR);
    ioctl(terminal, TIOCSCTTY, 0);
    dup2(terminal, STDIN_FILENO);
    dup2(terminal, STDOUT_FILENO);
    dup2(terminal, STDERR_FILENO);
    if (terminal > STDERR_FILENO) close(terminal);
    // The program meets the signals as a terminal's shell hands them over, whatever the test
    // runner inherited.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
      signal(signalNumber, signalNumber == ignoredSignal ? SIG_IGN : SIG_DFL);
    }
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }

  // One read of output that arrives before the deadline; false if none does.
  bool ReadSome(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready = {master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t got = read(master_, chunk, sizeof chunk);
    if (got <= 0) return false;
    output_.append(chunk, static_cast<size_t>(got));
    return true;
  }

  int master_ = -1;
  int terminal_ = -1;
  pid_t child_ = -1;
  std::optional<int> status_;
  std::string output_;
};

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
