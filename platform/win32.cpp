// The platform layer on Windows: a thin layer over kernel32 and the C runtime's console
// calls. The console flush is not examined; a failure leaves the input as it was, which is all
// the program needs.
#include <conio.h>    // _kbhit, _getch, from the C runtime
#include <io.h>       // _isatty, _write: the C runtime's file descriptors
#include <windows.h>  // GetStdHandle, WriteFile, ReadFile, Sleep, SetPriorityClass, ExitProcess,
                      // GlobalMemoryStatusEx, VirtualAlloc, VirtualProtect

#include "platform/platform.hpp"

namespace platform {
namespace {

// The class before the last raise, when that raise changed it.
DWORD gClassBefore;
bool gRaised = false;

// Writes text[0, length) to the handle; false, with the reason in GetLastError, if it cannot.
bool WriteAll(HANDLE handle, const char* text, uint32_t length, uint32_t* written) {
  *written = 0;
  while (*written < length) {
    DWORD count = 0;
    if (!WriteFile(handle, text + *written, length - *written, &count, nullptr)) return false;
    if (count == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    *written += count;
  }
  return true;
}

}  // namespace

int32_t RaisePriority() {
  gRaised = false;
  const DWORD before = GetPriorityClass(GetCurrentProcess());
  if (before == 0) return static_cast<int32_t>(GetLastError());
  // Real time is higher still; it is the user's to choose, not ours to lower.
  if (before == HIGH_PRIORITY_CLASS || before == REALTIME_PRIORITY_CLASS) return 0;
  if (!SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS)) {
    return static_cast<int32_t>(GetLastError());
  }
  // A job object may cap the class without failing the call.
  if (GetPriorityClass(GetCurrentProcess()) != HIGH_PRIORITY_CLASS) {
    SetPriorityClass(GetCurrentProcess(), before);
    return ERROR_ACCESS_DENIED;
  }
  gClassBefore = before;
  gRaised = true;
  return 0;
}

void RestorePriority() {
  if (!gRaised) return;
  SetPriorityClass(GetCurrentProcess(), gClassBefore);
  gRaised = false;
}

int32_t CurrentPriority() { return static_cast<int32_t>(GetPriorityClass(GetCurrentProcess())); }

// Windows keeps no count of the time a thread stood ready while others ran: its thread times
// add up running only.
int64_t WaitedToRunNanoseconds() { return -1; }

// Windows offers a thread no count of the times it was preempted; the processor it is on is
// what can be told.
ScheduleMark ReadScheduleMark() {
  return {0, static_cast<int32_t>(GetCurrentProcessorNumber()), WaitedToRunNanoseconds()};
}

int32_t LastError() { return static_cast<int32_t>(GetLastError()); }

const char* ErrorText(int32_t code) {
  static char text[256];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  // The system's messages end in a full stop and a line end, which a one-line message has
  // no room for.
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == '.' || text[length - 1] == ' ')) {
    --length;
  }
  if (length == 0) return "unknown error";
  text[length] = '\0';
  return text;
}

uint32_t WriteStandardOutput(const char* text, uint32_t length) {
  // Fetched anew at every call: the program never keeps a handle it did not open.
  uint32_t written = 0;
  WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written);
  return written;
}

void WriteStandardError(const char* text, uint32_t length) {
  uint32_t written = 0;
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), text, length, &written);
}

const char* MessageLineEnd() { return "\r\n"; }

bool DescriptorIsTerminal(int32_t descriptor) { return _isatty(descriptor) != 0; }

void WriteDescriptor(int32_t descriptor, const char* text, uint32_t length) {
  while (length > 0) {
    const int written = _write(descriptor, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<uint32_t>(written);
  }
}

bool StandardOutputOpen() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output != nullptr && output != INVALID_HANDLE_VALUE;
}

const char* CLibraryVersion() { return "msvcrt"; }

uint64_t PhysicalMemoryBytes() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

// A 32-bit process may map 2 GiB, or 4 GiB when it is marked large-address aware.
uint64_t AddressSpaceLimitBytes() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalVirtual : 0;
}

char* PagesBeforeGuardPage(size_t minimumLength, size_t& length) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  length = (minimumLength + page - 1) / page * page;
  if (length == 0) length = page;
  char* start = static_cast<char*>(
      VirtualAlloc(nullptr, length + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (start == nullptr) return nullptr;
  DWORD previous;
  if (!VirtualProtect(start + length, page, PAGE_NOACCESS, &previous)) {
    const DWORD error = GetLastError();
    VirtualFree(start, 0, MEM_RELEASE);
    SetLastError(error);
    return nullptr;
  }
  return start;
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
// put back; the second code of an arrow or function key stays in the runtime's own buffer,
// which ends with the process and never reaches the shell.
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
