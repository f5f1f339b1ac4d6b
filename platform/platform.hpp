// What the rest of the program needs from the operating system. One implementation per
// system (posix.cpp, win32.cpp), chosen by the build; no other folder includes an OS header.
#pragma once

#include <cstdint>

namespace platform {

// A high, non-real-time priority for the measured span. Failures are ignored: a process
// that may not raise itself is simply measured at the priority it has.
void RaisePriority();

// Back to normal priority, whatever the priority was before RaisePriority.
void RestoreNormalPriority();

// Writes text[0, length) to standard output, repeating short or interrupted writes; returns
// the bytes written, fewer than length only when the output reports an error.
uint32_t WriteStandardOutput(const char* text, uint32_t length);

// Suspends the thread for about the given number of milliseconds.
void SleepMilliseconds(uint32_t milliseconds);

// Standard input during the closing key wait. On an interactive console, construction
// discards pending input and, until destruction, keys arrive one at a time, unechoed; the
// console's settings are put back on destruction and when a signal ends the process.
class ConsoleInput {
 public:
  ConsoleInput();
  ~ConsoleInput();
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;

  // False for a pipe, a file, a null device or a closed handle.
  bool IsInteractive() const { return interactive_; }
  // A key is waiting to be read (interactive input only).
  bool KeyWaiting() const;
  // Reads the waiting key and returns its code (interactive input only).
  int32_t ReadKey();
  // Reads one byte of non-interactive input; -1 at end of input or on error, never blocking
  // on a closed handle.
  int32_t ReadByte();

 private:
  bool interactive_ = false;
};

// Ends the process with the given exit code.
[[noreturn]] void ExitProcess(int32_t code);

}  // namespace platform
