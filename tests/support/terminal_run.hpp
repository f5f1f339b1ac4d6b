// A built program run on a new pseudo-terminal, its controlling terminal, the way a person
// at a terminal runs it: as a job of its own in the foreground, under a small stand-in for
// the shell; keys typed, signals sent, output read with deadlines, and the terminal's settings
// and the input left on it read back afterwards.
#pragma once

#include <fcntl.h>  // open, posix_openpt
#include <gtest/gtest.h>
#include <poll.h>          // poll, reads that give up at a deadline
#include <signal.h>        // kill, the signals the tests send
#include <stdlib.h>        // grantpt, unlockpt, ptsname
#include <sys/ioctl.h>     // TIOCSCTTY
#include <sys/resource.h>  // setpriority, the nice value a run starts with
#include <sys/wait.h>      // waitpid
#include <termios.h>       // tcgetattr, tcsetattr
#include <unistd.h>        // fork, setsid, setpgid, tcsetpgrp, execv

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace terminal_run {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One run of a program whose standard input, output and error are a new pseudo-terminal, its
// controlling terminal. The terminal starts as a person's does, line editing and echo on, but
// without output processing, so the program's line ends arrive as it wrote them. The session
// leader stands in for the shell: it puts the program in a process group of its own in the
// foreground, so that job control can stop it, and ends as the program ends.
class TerminalRun {
 public:
  static constexpr int kInheritedNice = 100;

  // ignoredSignal, when not 0, is ignored by the program from its start, as under nohup;
  // nice, unless kInheritedNice, is the nice value it starts with, as under nice -n; arguments
  // follow the program's name on its command line.
  explicit TerminalRun(const char* program, int ignoredSignal = 0, int nice = kInheritedNice,
                       const std::vector<std::string>& arguments = {})
      : arguments_(arguments) {
    // Made before the fork: the child may only exec them.
    argv_.push_back(const_cast<char*>(program));
    for (std::string& argument : arguments_) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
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

    int jobChannel[2];
    if (pipe(jobChannel) != 0) throw std::runtime_error("no pipe");
    child_ = fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
      close(jobChannel[0]);
      StartSession(program, terminalPath.c_str(), ignoredSignal, nice, jobChannel[1]);
    }
    close(jobChannel[1]);
    const ssize_t got = read(jobChannel[0], &program_, sizeof program_);
    close(jobChannel[0]);
    if (got != static_cast<ssize_t>(sizeof program_)) throw std::runtime_error("no job");
  }

  ~TerminalRun() {
    if (child_ > 0 && !status_) {
      kill(program_, SIGKILL);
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

  void Signal(int signalNumber) const { kill(program_, signalNumber); }

  pid_t ProgramId() const { return program_; }

  // The program is stopped, by a signal of job control or by SIGSTOP.
  bool Stopped() const {
    std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name != std::string::npos && line.compare(name, 4, ") T ") == 0;
  }

  // The input that nobody has read from the terminal, taken off it; meant for after the run.
  std::string PendingInput() {
    const termios settings = Settings();
    termios raw = settings;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(terminal_, TCSANOW, &raw);
    std::string pending;
    char chunk[256];
    for (ssize_t got; (got = read(terminal_, chunk, sizeof chunk)) > 0;) {
      pending.append(chunk, static_cast<size_t>(got));
    }
    tcsetattr(terminal_, TCSANOW, &settings);
    return pending;
  }

  // Puts the settings on the terminal, as a shell puts its own back when a job stops.
  void SetSettings(const termios& settings) { tcsetattr(terminal_, TCSANOW, &settings); }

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
  // In the children between fork and exec: only async-signal-safe calls. The session leader
  // starts the program as a job in the foreground, waits for it, ignoring its stops, and ends
  // the way it ended.
  [[noreturn]] void StartSession(const char* program, const char* terminalPath, int ignoredSignal,
                                 int nice, int jobChannel) {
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

    const pid_t job = fork();
    if (job == 0) {
      close(jobChannel);
      StartProgram(program, argv_.data(), ignoredSignal, nice);
    }
    setpgid(job, job);
    [[maybe_unused]] const ssize_t sent = write(jobChannel, &job, sizeof job);
    close(jobChannel);
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    const int signalNumber = WTERMSIG(status);
    signal(signalNumber, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    kill(getpid(), signalNumber);
    _exit(128 + signalNumber);
  }

  [[noreturn]] static void StartProgram(const char* program, char* const* argv, int ignoredSignal,
                                        int nice) {
    // The job's own process group in the foreground, as a shell with job control makes it; the
    // change from the background needs SIGTTOU held off.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTTOU);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    // The program meets the signals as a terminal's shell hands them over, whatever the test
    // runner inherited.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
      signal(signalNumber, signalNumber == ignoredSignal ? SIG_IGN : SIG_DFL);
    }
    if (nice != kInheritedNice) setpriority(PRIO_PROCESS, 0, nice);
    execv(program, argv);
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
  pid_t child_ = -1;    // the session leader
  pid_t program_ = -1;  // the program, its job
  std::optional<int> status_;
  std::string output_;
  std::vector<std::string> arguments_;
  std::vector<char*> argv_;
};

}  // namespace terminal_run
