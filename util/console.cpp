// PLACEHOLDER: replaced by the real routines.
#include "util/console.hpp"
#include "platform/platform.hpp"
uint32_t StringLengthByte(const char* text) { uint32_t n = 0; while (text[n]) ++n; return n; }
uint32_t StringLengthWord(const char* text) { return StringLengthByte(text); }
void SignedToDecimal(int32_t value, char* buffer) {
  char tmp[12]; int n = 0; uint32_t m = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do { tmp[n++] = static_cast<char>('0' + m % 10); m /= 10; } while (m);
  if (value < 0) *buffer++ = '-';
  while (n) *buffer++ = tmp[--n];
  *buffer = 0;
}
uint32_t ConsoleWrite(const char* text) { return platform::WriteStandardOutput(text, StringLengthWord(text)); }
int32_t WaitForKey() {
  platform::ConsoleInput input;
  if (!input.IsInteractive()) return input.ReadByte();
  do platform::SleepMilliseconds(1); while (!input.KeyWaiting());
  return input.ReadKey();
}
