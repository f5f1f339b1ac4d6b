// The platform layer on Linux and other POSIX systems.
#include <fcntl.h>         // fcntl, whether standard output is open; open
#include <poll.h>          // poll, the key check
#include <sched.h>         // sched_getcpu, the processor a measurement ran on
#include <signal.h>        // sigaction, to put the terminal back when a signal ends or stops us
#include <sys/mman.h>      // mmap, mprotect, the page after a placed text
#include <sys/resource.h>  // getpriority, setpriority, getrusage, getrlimit
#include <termios.h>       // unbuffered, unechoed keys
#include <unistd.h>        // read, pread, write, isatty, tcgetpgrp, sysconf
#if defined(__GLIBC__)
#include <gnu/libc-version.h>  // gnu_get_libc_version, the version that is running
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.hpp"

namespace platform {
namespace {

// Negative nice values need privilege; without it setpriority fails with EACCES or EPERM.
constexpr int kHighNice = -10;

// The nice value before the last raise, when that raise changed it.
int gNiceBefore;
bool gRaised = false;

// Every signal whose default action ends the process; the real-time signals are added at run
// time, since SIGRTMIN is not a constant. The handler puts the terminal back and then lets the
// default action happen.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
// The stops of job control: the terminal goes back to the user while the job is stopped.
constexpr int kStoppingSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Shared with the signal handlers, hence static: the settings before the wait, the key mode,
// and whether the terminal is in key mode now.
termios gSavedTerminal;
termios gKeyTerminal;
volatile sig_atomic_t gKeyMode = 0;
struct sigaction gSavedActions[NSIG];

// A job in the background must not change the terminal: that would change the settings of
// the job in the foreground.
bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void PutTerminalBack() {
  if (gKeyMode == 0) return;
  gKeyMode = 0;
  if (InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
}

// Not TCSAFLUSH: once the job continues, what the user types is meant for the prompt that is
// still on the screen, and a key typed right after the shell's fg must not be lost. Set even
// when the mode was never taken off: a shell may have put its own settings back meanwhile.
void SetKeyModeInForeground() {
  if (!InForeground()) return;
  gKeyMode = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &gKeyTerminal);
}

void RestoreTerminalAndReraise(int signalNumber) {
  PutTerminalBack();
  signal(signalNumber, SIG_DFL);
  // Delivered once the handler returns and the signal is unblocked: the default action.
  raise(signalNumber);
}

void Install(int signalNumber, void (*handler)(int));

// The shell's own settings while the job is stopped, then the key mode again if it
// continues in the foreground.
void RestoreTerminalAndStop(int signalNumber) {
  const int savedErrno = errno;
  PutTerminalBack();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signalNumber);
  // The job stops here; the call returns once it continues. In an orphaned process group,
  // which no shell can continue, the kernel discards the stop and the wait goes on.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  Install(signalNumber, RestoreTerminalAndStop);
  SetKeyModeInForeground();
  errno = savedErrno;
}

// Also after a stop that cannot be caught (SIGSTOP), when a shell may have put its own
// settings back.
void SetKeyModeAgain(int) {
  const int savedErrno = errno;
  SetKeyModeInForeground();
  errno = savedErrno;
}

// Calls visit(signal, handler) for every signal the key wait handles.
template <typename Visit>
void ForEachHandledSignal(Visit visit) {
  for (const int ending : kEndingSignals) visit(ending, RestoreTerminalAndReraise);
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) {
    visit(realTime, RestoreTerminalAndReraise);
  }
  for (const int stopping : kStoppingSignals) visit(stopping, RestoreTerminalAndStop);
  visit(SIGCONT, SetKeyModeAgain);
}

sigset_t HandledSignals() {
  sigset_t handled;
  sigemptyset(&handled);
  ForEachHandledSignal([&](int signalNumber, void (*)(int)) { sigaddset(&handled, signalNumber); });
  return handled;
}

// Every handler blocks the others, so that none of them runs inside another, and a terminal
// change made inside one never stops the job with SIGTTOU.
void Install(int signalNumber, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_mask = HandledSignals();
  sigaction(signalNumber, &action, nullptr);
}

// Writes text[0, length) to descriptor, repeating short and interrupted writes; returns the
// bytes written, fewer than length only after an error, which errno then holds.
uint32_t WriteAll(int descriptor, const char* text, uint32_t length) {
  uint32_t written = 0;
  while (written < length) {
    const ssize_t result = write(descriptor, text + written, length - written);
    if (result > 0) {
      written += static_cast<uint32_t>(result);
    } else if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An output left non-blocking by whoever started us is full, not broken: wait for room.
      pollfd output = {descriptor, POLLOUT, 0};
      poll(&output, 1, -1);
    } else if (result == 0) {
      // Nothing written and no error: a device that takes no more, as far as we can tell.
      errno = EIO;
      break;
    } else if (errno != EINTR) {
      break;
    }
  }
  return written;
}

}  // namespace

int32_t RaisePriority() {
  gRaised = false;
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  // -1 is also a valid nice value; only errno tells a failure apart.
  if (nice == -1 && errno != 0) return errno;
  if (nice <= kHighNice) return 0;
  if (setpriority(PRIO_PROCESS, 0, kHighNice) != 0) return errno;
  gNiceBefore = nice;
  gRaised = true;
  return 0;
}

void RestorePriority() {
  if (!gRaised) return;
  setpriority(PRIO_PROCESS, 0, gNiceBefore);
  gRaised = false;
}

int32_t CurrentPriority() { return getpriority(PRIO_PROCESS, 0); }

#ifdef __linux__
namespace {

// /proc/self/schedstat, opened once and read again from its start at every call: a pread of an
// open file costs a tenth of an open, a read and a close (0.6 against 5.2 us on a KVM guest of
// an AMD EPYC). Above the standard descriptors, so that a program started with one of them
// closed never reads or writes this file in its place. -2 until the first call, -1 where it
// cannot be opened.
int gScheduleStatistics = -2;

int ScheduleStatistics() {
  if (gScheduleStatistics != -2) return gScheduleStatistics;
  const int opened = open("/proc/self/schedstat", O_RDONLY | O_CLOEXEC);
  gScheduleStatistics = opened < 0 ? -1 : fcntl(opened, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (opened >= 0) close(opened);
  return gScheduleStatistics;
}

}  // namespace
#endif

// The second of /proc/self/schedstat's three fields is the time spent on a run queue, waiting
// for the processor: what another process, or the kernel's own threads, took from this one.
int64_t WaitedToRunNanoseconds() {
#ifdef __linux__
  const int file = ScheduleStatistics();
  if (file < 0) return -1;
  char text[96];
  ssize_t length;
  do {
    length = pread(file, text, sizeof text - 1, 0);
  } while (length < 0 && errno == EINTR);
  if (length <= 0) return -1;
  text[length] = '\0';
  char* at = text;
  std::strtoull(at, &at, 10);
  char* end = at;
  const unsigned long long waited = std::strtoull(at, &end, 10);
  return end == at ? -1 : static_cast<int64_t>(waited);
#else
  return -1;
#endif
}

ScheduleMark ReadScheduleMark() {
  ScheduleMark mark = {0, -1, WaitedToRunNanoseconds()};
  rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) == 0) mark.involuntarySwitches = usage.ru_nivcsw;
#ifdef __linux__
  mark.processor = sched_getcpu();
#endif
  return mark;
}

int32_t LastError() { return errno; }

const char* ErrorText(int32_t code) { return std::strerror(code); }

uint32_t WriteStandardOutput(const char* text, uint32_t length) {
  return WriteAll(STDOUT_FILENO, text, length);
}

void WriteStandardError(const char* text, uint32_t length) {
  WriteAll(STDERR_FILENO, text, length);
}

const char* MessageLineEnd() { return "\n"; }

bool DescriptorIsTerminal(int32_t descriptor) { return isatty(descriptor) == 1; }

void WriteDescriptor(int32_t descriptor, const char* text, uint32_t length) {
  WriteAll(descriptor, text, length);
}

bool StandardOutputOpen() { return fcntl(STDOUT_FILENO, F_GETFD) != -1; }

const char* CLibraryVersion() {
#if defined(__GLIBC__)
  static const std::string version = std::string("glibc ") + gnu_get_libc_version();
  return version.c_str();
#else
  return "unknown C library";
#endif
}

uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)
                                   : 0;
}

uint64_t AddressSpaceLimitBytes() {
  rlimit limit = {};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<uint64_t>(limit.rlim_cur);
}

char* PagesBeforeGuardPage(size_t minimumLength, size_t& length) {
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return nullptr;
  const size_t page = static_cast<size_t>(pageSize);
  length = (minimumLength + page - 1) / page * page;
  if (length == 0) length = page;
  void* mapping =
      mmap(nullptr, length + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  char* start = static_cast<char*>(mapping);
  if (mprotect(start + length, page, PROT_NONE) != 0) {
    const int error = errno;
    munmap(mapping, length + page);
    errno = error;
    return nullptr;
  }
  return start;
}

void SleepMilliseconds(uint32_t milliseconds) {
  const timespec pause = {static_cast<time_t>(milliseconds / 1000),
                          static_cast<long>(milliseconds % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

ConsoleInput::ConsoleInput() {
  interactive_ = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &gSavedTerminal) == 0;
  if (!interactive_) return;

  gKeyTerminal = gSavedTerminal;
  gKeyTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  gKeyTerminal.c_cc[VMIN] = 1;
  gKeyTerminal.c_cc[VTIME] = 0;

  ForEachHandledSignal([](int signalNumber, void (*handler)(int)) {
    sigaction(signalNumber, nullptr, &gSavedActions[signalNumber]);
    // A signal the process was started to ignore must not end or stop it now.
    if (gSavedActions[signalNumber].sa_handler != SIG_IGN) Install(signalNumber, handler);
  });

  // Marked first, so that a signal arriving during the change still puts the terminal back.
  gKeyMode = 1;
  // TCSAFLUSH discards what was typed before the wait began, as the console flush does. A job
  // started in the background stops here (SIGTTOU) until it is brought to the foreground,
  // whose SIGCONT sets the key mode; the interrupted call is then made again, harmlessly.
  while (tcsetattr(STDIN_FILENO, TCSAFLUSH, &gKeyTerminal) != 0 && errno == EINTR) {
    gKeyMode = 1;
  }
}

ConsoleInput::~ConsoleInput() {
  if (!interactive_) return;
  // Blocked meanwhile: a stop between the change and the handlers' removal would set the key
  // mode again on continuing, after the last chance to put it back.
  const sigset_t handled = HandledSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled, &previous);
  // TCSAFLUSH: a key that sends several bytes (an arrow, a function key) ended the wait with
  // its first; the rest must not reach the shell as typed text.
  if (gKeyMode != 0) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
  gKeyMode = 0;
  ForEachHandledSignal([](int signalNumber, void (*)(int)) {
    sigaction(signalNumber, &gSavedActions[signalNumber], nullptr);
  });
  sigprocmask(SIG_SETMASK, &previous, nullptr);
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
