// The plain read of the roofline, written once over the register width; each instruction set's
// source supplies its vector type and instantiates it, compiled for that set alone, so that the
// vector operations are inlined into a function built for them.
#pragma once

#include <array>
#include <cstddef>

namespace compare {

// The read in one set's registers; ReadEveryByte chooses among them.
unsigned char ReadSse2(const char* text, size_t length, size_t& done);
unsigned char ReadAvx2(const char* text, size_t length, size_t& done);
unsigned char ReadAvx512(const char* text, size_t length, size_t& done);

// The OR of the bytes of whole groups of four registers from text, the bytes read in done.
// Four independent accumulators, so that the ORs do not wait on each other and the loop runs at
// the load ports' rate. Lanes gives Vector, Zero(), Load(bytes), Or(a, b) and Store(bytes, v).
template <typename Lanes>
unsigned char ReadInRegisters(const char* text, size_t length, size_t& done) {
  using Vector = typename Lanes::Vector;
  constexpr size_t kWidth = sizeof(Vector);
  Vector a = Lanes::Zero();
  Vector b = a;
  Vector c = a;
  Vector d = a;
  size_t at = 0;
  for (; at + 4 * kWidth <= length; at += 4 * kWidth) {
    a = Lanes::Or(a, Lanes::Load(text + at));
    b = Lanes::Or(b, Lanes::Load(text + at + kWidth));
    c = Lanes::Or(c, Lanes::Load(text + at + 2 * kWidth));
    d = Lanes::Or(d, Lanes::Load(text + at + 3 * kWidth));
  }
  done = at;
  std::array<unsigned char, kWidth> bytes;
  Lanes::Store(bytes.data(), Lanes::Or(Lanes::Or(a, b), Lanes::Or(c, d)));
  unsigned char all = 0;
  for (const unsigned char byte : bytes) all |= byte;
  return all;
}

}  // namespace compare
