// Console and text utilities of the report: lengths, decimal text, output and the key wait.
#pragma once

#include <cstdint>

// Bytes before the terminator, testing one byte at a time, four per loop pass.
uint32_t StringLengthByte(const char* text);

// Bytes before the terminator, testing four bytes at once. May read up to three bytes past
// the terminator, but never into the page after the one that holds it.
uint32_t StringLengthWord(const char* text);

// Writes value as signed decimal text and a terminator: at most 12 bytes, nothing past them.
void SignedToDecimal(int32_t value, char* buffer);

// Writes text, without its terminator, to standard output; returns the bytes written, which
// fall short of the length only when the output reports an error.
uint32_t ConsoleWrite(const char* text);

// Discards pending console input and waits for one key; returns its code. When standard
// input is not a console, reads one byte instead and returns -1 at end of input or on error.
int32_t WaitForKey();
