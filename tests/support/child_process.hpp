// Running another program from a test, as a user would: a fixed argument list, no shell, input
// from /dev/null, output captured. The whole-program tests and the check of the generated code
// run the built programs and the disassembler this way; RunWith also gives the program the
// settings a user's shell may give it (a full device, a closed output, a file-size or
// address-space limit, ignored signals, one processor) and captures its standard error.
#pragma once

#include <fcntl.h>             // open
#include <linux/capability.h>  // CAP_SYS_NICE
#include <poll.h>              // poll, to bound the wait for a stuck program
#include <sched.h>             // sched_setaffinity, sched_getaffinity: one processor for a child
#include <signal.h>            // kill
#include <spawn.h>             // posix_spawnp
#include <sys/prctl.h>         // PR_CAPBSET_DROP, a root child without the right to raise itself
#include <sys/resource.h>      // setrlimit, wait4's resource usage
#include <sys/wait.h>          // waitpid, wait4
#include <unistd.h>            // pipe, read, close, fork, execv

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace child_process {

struct Outcome {
  bool started = false;  // false when the program could not be run at all
  int status = -1;       // as waitpid reports it
  std::string output;    // everything written to standard output
};

// Runs arguments[0] (looked up on PATH) with arguments[1...]; a program that writes nothing for
// timeoutMilliseconds is killed, so a stuck program cannot hang the test.
inline Outcome Run(const std::vector<std::string>& arguments, int timeoutMilliseconds) {
  Outcome outcome;
  int channel[2];
  if (arguments.empty() || pipe(channel) != 0) return outcome;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, channel[0]);
  posix_spawn_file_actions_addclose(&actions, channel[1]);
  pid_t child;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(channel[1]);
  if (spawned != 0) {
    close(channel[0]);
    return outcome;
  }
  outcome.started = true;

  char chunk[65536];
  for (;;) {
    pollfd readable = {channel[0], POLLIN, 0};
    const int ready = poll(&readable, 1, timeoutMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(child, SIGKILL);
      break;
    }
    const ssize_t got = read(channel[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    outcome.output.append(chunk, static_cast<size_t>(got));
  }
  close(channel[0]);
  while (waitpid(child, &outcome.status, 0) < 0 && errno == EINTR) {
  }
  return outcome;
}

// How RunWith starts a program: where its standard output goes and what it meets.
struct Setup {
  enum class Output { kPipe, kFullDevice, kClosed, kFile };
  Output output = Output::kPipe;
  std::string outputFile;  // for kFile
  // With kPipe: the reading end is closed once this much has been read, as `| head` does.
  size_t closePipeAfter = static_cast<size_t>(-1);
  rlim_t fileSizeLimit = RLIM_INFINITY;      // RLIMIT_FSIZE, as `ulimit -f` sets it
  rlim_t addressSpaceLimit = RLIM_INFINITY;  // RLIMIT_AS, as `ulimit -v` sets it
  std::vector<int> ignoredSignals;           // ignored from the start, as `trap '' SIG` leaves them
  int processor = -1;                        // the one processor it may run on, if not -1
  bool withoutPriorityRight = false;         // may not raise its priority, even as root
};

struct FullOutcome {
  bool started = false;
  int status = -1;
  std::string output;  // standard output, while the pipe was open
  std::string errors;  // standard error
  rusage usage = {};   // the child's, as wait4 reports it
};

// Runs arguments[0] (looked up on PATH) with arguments[1...] as setup says, standard input from
// /dev/null; a program that writes nothing for timeoutMilliseconds is killed.
inline FullOutcome RunWith(const std::vector<std::string>& arguments, const Setup& setup,
                           int timeoutMilliseconds) {
  FullOutcome outcome;
  int output[2] = {-1, -1};
  int errors[2];
  if (arguments.empty() || pipe(errors) != 0) return outcome;
  if (setup.output == Setup::Output::kPipe && pipe(output) != 0) return outcome;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const char* outputPath =
      setup.output == Setup::Output::kFullDevice ? "/dev/full" : setup.outputFile.c_str();

  const pid_t child = fork();
  if (child < 0) return outcome;
  if (child == 0) {
    // Between fork and exec: only async-signal-safe calls.
    const int input = open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    dup2(errors[1], STDERR_FILENO);
    if (setup.output == Setup::Output::kPipe) {
      dup2(output[1], STDOUT_FILENO);
    } else if (setup.output == Setup::Output::kClosed) {
      close(STDOUT_FILENO);
    } else {
      dup2(open(outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    }
    if (setup.fileSizeLimit != RLIM_INFINITY) {
      const rlimit limit = {setup.fileSizeLimit, setup.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (setup.addressSpaceLimit != RLIM_INFINITY) {
      const rlimit limit = {setup.addressSpaceLimit, setup.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (setup.processor >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(setup.processor, &one);
      sched_setaffinity(0, sizeof one, &one);
    }
    if (setup.withoutPriorityRight) {
      // Root keeps the right only through CAP_SYS_NICE, which the program then lacks; anyone
      // else only through RLIMIT_NICE.
      prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
      const rlimit none = {0, 0};
      setrlimit(RLIMIT_NICE, &none);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) signal(signalNumber, SIG_DFL);
    for (const int ignored : setup.ignoredSignals) signal(ignored, SIG_IGN);
    for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) close(fd);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  outcome.started = true;
  close(errors[1]);
  if (output[1] >= 0) close(output[1]);

  char chunk[65536];
  int outputEnd = output[0];
  int errorsEnd = errors[0];
  while (outputEnd >= 0 || errorsEnd >= 0) {
    pollfd ends[2] = {{outputEnd, POLLIN, 0}, {errorsEnd, POLLIN, 0}};
    const int ready = poll(ends, 2, timeoutMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(child, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      int& end = i == 0 ? outputEnd : errorsEnd;
      if (end < 0 || ends[i].revents == 0) continue;
      const ssize_t got = read(end, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0)
        (i == 0 ? outcome.output : outcome.errors).append(chunk, static_cast<size_t>(got));
      if (got <= 0 || (i == 0 && outcome.output.size() >= setup.closePipeAfter)) {
        close(end);
        end = -1;
      }
    }
  }
  if (outputEnd >= 0) close(outputEnd);
  if (errorsEnd >= 0) close(errorsEnd);
  while (wait4(child, &outcome.status, 0, &outcome.usage) < 0 && errno == EINTR) {
  }
  return outcome;
}

// The environment variable's value when it is set and not empty, else the fallback: how the
// tests let a run point them at other builds.
inline std::string EnvironmentOr(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// A processor a test may pin a run to: the last this process is allowed on, unless
// SEARCHBENCH_TEST_CPU names one.
inline int TestProcessor() {
  const std::string chosen = EnvironmentOr("SEARCHBENCH_TEST_CPU", "");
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

}  // namespace child_process
