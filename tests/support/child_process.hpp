// Running another program from a test, as a user would: a fixed argument list, no shell, input
// from /dev/null, output captured. The whole-program tests and the check of the generated code
// run the built programs and the disassembler this way.
#pragma once

#include <fcntl.h>     // open
#include <poll.h>      // poll, to bound the wait for a stuck program
#include <signal.h>    // kill
#include <spawn.h>     // posix_spawnp
#include <sys/wait.h>  // waitpid
#include <unistd.h>    // pipe, read, close

#include <cerrno>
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

// The environment variable's value when it is set and not empty, else the fallback: how the
// tests let a run point them at other builds.
inline std::string EnvironmentOr(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace child_process
