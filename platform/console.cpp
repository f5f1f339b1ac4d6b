// The report's output and its closing key wait, on the system's calls of platform.hpp; the same
// source for every system.
#include "platform/console.hpp"

#include <cstdint>

#include "platform/platform.hpp"
#include "util/text.hpp"

uint32_t ConsoleWrite(const char* text) {
  return platform::WriteStandardOutput(text, StringLengthWord(text));
}

int32_t WaitForKey() {
  // Construction discards what was typed before the wait, so only a later key ends it.
  platform::ConsoleInput input;
  if (!input.IsInteractive()) return input.ReadByte();
  do {
    platform::SleepMilliseconds(1);
  } while (!input.KeyWaiting());
  return input.ReadKey();
}
