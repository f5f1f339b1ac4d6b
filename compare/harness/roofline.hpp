// The scans a search cannot beat on the same text: no search reads less of a text than it
// must look at to say a pattern is not there, nor reads it faster than a plain read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace compare {

// The OR of every byte of text[0, length), read times times over (at least once): a plain read,
// unrolled, aligned and prefetching where that pays, in the widest registers in use
// (platform::VectorIsaInUse: 64 bytes with AVX-512, 32 with AVX2, else 16), each time made
// anew.
unsigned char ReadEveryByte(const char* text, size_t length, uint64_t times = 1);

// A byte value that text[0, length) does not hold, for a memchr that reads it all; -1 when it
// holds every one.
int AbsentByte(const char* text, size_t length);

}  // namespace compare
