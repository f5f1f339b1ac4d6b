// The platform layer on Windows: a thin layer over kernel32 and the C runtime's console
// calls. Results of the priority and flush calls are not examined; a failure leaves the
// process as it was, which is all the program needs.
#include <conio.h>    // _kbhit, _getch, from the C runtime
#include <windows.h>  // GetStdHandle, WriteFile, ReadFile, Sleep, SetPriorityClass, ExitProcess

#include "platform/platform.hpp"

namespace platform {

void RaisePriority() { SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS); }

void RestoreNormalPriority() { SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS); }

uint32_t WriteStandardOutput(const char* text, uint32_t length) {
  // Fetched anew at every call: the program never keeps a handle it did not open.
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  uint32_t written = 0;
  while (written < length) {
    DWORD count = 0;
    if (!WriteFile(output, text + written, length - written, &count, nullptr) || count == 0) {
      break;
    }
    written += count;
  }
  return written;
}

void SleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

ConsoleInput::ConsoleInput() {
  // GetConsoleMode fails for a pipe, a file, NUL and a missing handle alike, which is what
  // decides between polling the keyboard and reading a byte.
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  interactive_ = GetConsoleMode(input, &mode) != 0;
  if (interactive_) FlushConsoleInputBuffer(input);
}

// _getch reads keys unechoed without changing the console's mode, so there is nothing to
// put back.
ConsoleInput::~ConsoleInput() = default;

bool ConsoleInput::KeyWaiting() const { return _kbhit() != 0; }

int32_t ConsoleInput::ReadKey() { return _getch(); }

int32_t ConsoleInput::ReadByte() {
  unsigned char byte = 0;
  DWORD count = 0;
  // A missing or closed handle makes ReadFile fail at once; end of input reads 0 bytes.
  const BOOL read = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr);
  return read && count == 1 ? byte : -1;
}

void ExitProcess(int32_t code) { ::ExitProcess(static_cast<UINT>(code)); }

}  // namespace platform
