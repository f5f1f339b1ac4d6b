// What the rest of the program needs from the operating system. One implementation per
// system (posix.cpp, win32.cpp), chosen by the build; no other folder includes an OS header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Raises the process to a high, non-real-time priority for the measured span, remembering the
// priority it had; returns 0, or the system's error code when the process may not raise it.
int32_t RaisePriority();

// Back to the priority the process had before the last RaisePriority, when that raised it.
void RestorePriority();

// The process's priority in the system's own terms: a nice value, or a priority class.
int32_t CurrentPriority();

// The time the process has spent ready to run while another process held its processor, in
// nanoseconds since it started; -1 where the system keeps no such count. Read right outside the
// timed spans, never inside one: it is a read of a file on Linux.
int64_t WaitedToRunNanoseconds();

// What one measurement may have lost to the system: read before and after it, outside the
// timed spans.
struct ScheduleMark {
  int64_t involuntarySwitches;  // times the thread was taken off its processor; 0 if unknown
  int32_t processor;            // the processor it runs on; -1 if unknown
  int64_t waitedNanoseconds;    // WaitedToRunNanoseconds()
};
ScheduleMark ReadScheduleMark();

// The system's error code of the last call that failed, and its description of one.
int32_t LastError();
const char* ErrorText(int32_t code);

// Writes text[0, length) to standard output, repeating short or interrupted writes; returns
// the bytes written, fewer than length only when the output reports an error (LastError).
uint32_t WriteStandardOutput(const char* text, uint32_t length);

// Writes text[0, length) to standard error; a failure is ignored, there being nowhere left
// to report it.
void WriteStandardError(const char* text, uint32_t length);

// How the system's own tools end a line of a message: "\n", or "\r\n" on Windows.
const char* MessageLineEnd();

// Whether the file descriptor (2 for standard error) is open on a terminal or console, where a
// line may be rewritten in place.
bool DescriptorIsTerminal(int32_t descriptor);

// Writes text[0, length) to the file descriptor, repeating short or interrupted writes; a
// failure is ignored, as for standard error.
void WriteDescriptor(int32_t descriptor, const char* text, uint32_t length);

// Whether standard output is an open handle at all: a program started with it closed would
// otherwise give that number to the next file it opens and write its output there.
bool StandardOutputOpen();

// The C library and its version, e.g. "glibc 2.36"; "unknown C library" when it does not say.
const char* CLibraryVersion();

// The machine's physical memory in bytes; 0 when the system does not say.
uint64_t PhysicalMemoryBytes();

// The most address space the process may map (`ulimit -v` sets it), in bytes; 0 for no limit.
uint64_t AddressSpaceLimitBytes();

// Whole pages of at least minimumLength bytes in all, right before a page that faults on any
// access, so that bytes placed to end where they end have nothing readable after them; kept
// until the process ends. Returns their start and sets length to their size, or returns null
// (LastError says why).
char* PagesBeforeGuardPage(size_t minimumLength, size_t& length);

// Suspends the thread for about the given number of milliseconds.
void SleepMilliseconds(uint32_t milliseconds);

// Standard input during the closing key wait. On an interactive console, construction
// discards pending input and, until destruction, keys arrive one at a time, unechoed; the
// console's settings are put back on destruction, when a signal ends the process and while
// the job is stopped, and the key mode is set again when the job continues.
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
