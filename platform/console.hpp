// The console routines of the report: its output and the closing key wait, built on the
// system's calls that platform.hpp declares.
#pragma once

#include <cstdint>

// Writes text, without its terminator, to standard output; returns the bytes written, which
// fall short of the length only when the output reports an error.
uint32_t ConsoleWrite(const char* text);

// Discards pending console input and waits for one key; returns its code. When standard
// input is not a console, reads one byte instead and returns -1 at end of input or on error.
int32_t WaitForKey();
