// The roofline's read in each instruction set's registers, one copy of roofline_read.cpp each;
// ReadEveryByte chooses among them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace compare {

unsigned char ReadSse2(const char* text, size_t length, uint64_t times);
unsigned char ReadAvx2(const char* text, size_t length, uint64_t times);
unsigned char ReadAvx512(const char* text, size_t length, uint64_t times);

}  // namespace compare
