// A built program run on a new pseudo-terminal, its controlling terminal, the way a person
// at a terminal runs it: keys typed, signals sent, output read with deadlines, and the
// terminal's settings read back afterwards.
#pragma once

#include <fcntl.h>  // open, posix_openpt
#include <gtest/gtest.h>
#include <poll.h>       // poll, reads that give up at a deadline
#include <signal.h>     // kill, the signals the tests send
#include <stdlib.h>     // grantpt, unlockpt, ptsname
#include <sys/ioctl.h>  // TIOCSCTTY
#include <sys/wait.h>   // waitpid
#include <termios.h>    // tcgetattr, tcsetattr
#include <unistd.h>     // fork, setsid, execl

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace terminal_run {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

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

}  // namespace terminal_run
