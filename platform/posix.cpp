// The platform layer on Linux and other POSIX systems.
#include <poll.h>          // poll, the key check
#include <signal.h>        // sigaction, to put the terminal back when a signal ends the wait
#include <sys/resource.h>  // setpriority
#include <termios.h>       // unbuffered, unechoed keys
#include <unistd.h>        // read, write, isatty

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/platform.hpp"

namespace platform {
namespace {

// Negative nice values need privilege; without it setpriority fails and is ignored.
constexpr int kHighNice = -10;
constexpr int kNormalNice = 0;

// The signals whose default action ends the process; the handler restores the terminal and
// then lets the default action happen.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Shared with the signal handler, hence static: the terminal settings before the wait.
termios gSavedTerminal;
struct sigaction gSavedActions[sizeof kEndingSignals / sizeof kEndingSignals[0]];

void RestoreTerminalAndReraise(int signalNumber) {
  tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

void RaisePriority() { setpriority(PRIO_PROCESS, 0, kHighNice); }

void RestoreNormalPriority() { setpriority(PRIO_PROCESS, 0, kNormalNice); }

uint32_t WriteStandardOutput(const char* text, uint32_t length) {
  uint32_t written = 0;
  while (written < length) {
    const ssize_t result = write(STDOUT_FILENO, text + written, length - written);
    if (result > 0) {
      written += static_cast<uint32_t>(result);
    } else if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An output left non-blocking by whoever started us is full, not broken: wait for room.
      pollfd output = {STDOUT_FILENO, POLLOUT, 0};
      poll(&output, 1, -1);
    } else if (result == 0 || errno != EINTR) {
      break;
    }
  }
  return written;
}

void SleepMilliseconds(uint32_t milliseconds) {
  const timespec pause = {static_cast<time_t>(milliseconds / 1000),
                          static_cast<long>(milliseconds % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

ConsoleInput::ConsoleInput() {
  interactive_ = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &gSavedTerminal) == 0;
  if (!interactive_) return;

  struct sigaction restore = {};
  restore.sa_handler = RestoreTerminalAndReraise;
  sigemptyset(&restore.sa_mask);
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
    sigaction(kEndingSignals[i], nullptr, &gSavedActions[i]);
    // A signal the process was started to ignore must not end it now.
    if (gSavedActions[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &restore, nullptr);
  }

  termios keys = gSavedTerminal;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  // TCSAFLUSH discards what was typed before the wait began, as the console flush does.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &keys);
}

ConsoleInput::~ConsoleInput() {
  if (!interactive_) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
    sigaction(kEndingSignals[i], &gSavedActions[i], nullptr);
  }
}

bool ConsoleInput::KeyWaiting() const {
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) > 0;
}

int32_t ConsoleInput::ReadKey() { return ReadByte(); }

int32_t ConsoleInput::ReadByte() {
  unsigned char byte;
  ssize_t result;
  do {
    result = read(STDIN_FILENO, &byte, 1);
  } while (result < 0 && errno == EINTR);
  return result == 1 ? byte : -1;
}

void ExitProcess(int32_t code) { std::exit(code); }

}  // namespace platform
