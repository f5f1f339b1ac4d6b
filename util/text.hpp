// The report's text utilities: two length routines and decimal text. Pure routines over memory;
// what reaches the console goes through platform/console.hpp.
#pragma once

#include <cstdint>

// Bytes before the terminator, testing one byte at a time, four per loop pass.
uint32_t StringLengthByte(const char* text);

// Bytes before the terminator, testing four bytes at once. May read up to three bytes past
// the terminator, but never into the page after the one that holds it.
uint32_t StringLengthWord(const char* text);

// Writes value as signed decimal text and a terminator: at most 12 bytes, nothing past them.
void SignedToDecimal(int32_t value, char* buffer);
