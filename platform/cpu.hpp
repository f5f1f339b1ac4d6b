// The processor instructions of a measurement: the serialising CPUID, the time-stamp read,
// the in-memory loop decrement and the x87 division.
//
// Caveats of the time-stamp counter: on current processors it ticks at a constant rate, not
// at the core clock, so its "cycles" are reference ticks; it need not agree between cores;
// and RDTSC does not wait for earlier instructions, which is why CPUID precedes every read.
//
// These are inline assembly, not intrinsics, because the protocol is about which instruction
// runs where: an intrinsic leaves the compiler free to move code between CPUID and RDTSC, to
// put set-up between CPUID and a loop head, or to keep the loop counter in a register.
#pragma once

#include <cstdint>

#include "util/attributes.hpp"

#if !defined(__i386__) && !defined(__x86_64__)
#error "the measurement needs an x86 processor: CPUID, RDTSC and the x87 unit"
#endif

namespace platform {

// CPUID leaf 0, only for its serialising effect, then RDTSC; one block so nothing comes
// between them.
SEARCHBENCH_FORCE_INLINE inline uint64_t SerializedTimeStamp() {
  uint32_t low = 0;
  uint32_t high;
  uint32_t ebx;
  uint32_t ecx;
  asm volatile("cpuid\n\trdtsc" : "+a"(low), "=d"(high), "=b"(ebx), "=c"(ecx) : : "memory");
  return (uint64_t{high} << 32) | low;
}

// CPUID leaf 0, then no-ops up to a 16-byte boundary: the loop written right after this
// starts on that boundary, and the padding runs once, inside the measured span.
SEARCHBENCH_FORCE_INLINE inline void SerializeBeforeLoop() {
  uint32_t eax = 0;
  uint32_t ebx;
  uint32_t ecx;
  uint32_t edx;
  asm volatile("cpuid\n\t.p2align 4" : "+a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : : "memory");
}

// One DEC of the counter in memory, its zero flag feeding the loop branch. In plain C++ a
// compiler may keep the counter in a register, or split it into load, subtract and store.
// The memory clobber keeps every call of the loop body inside the loop: it forbids hoisting a
// pure library call with constant arguments out of it.
SEARCHBENCH_FORCE_INLINE inline bool DecrementInMemory(int32_t& counter) {
  bool nonZero;
  asm volatile("decl %0" : "+m"(counter), "=@ccnz"(nonZero) : : "memory");
  return nonZero;
}

// quotient := dividend / divisor, rounded to nearest with ties to even, in place. FINIT
// selects round-to-nearest and the 64-bit significand; FILD loads both integers exactly; the
// extended quotient keeps enough fraction bits that its own rounding never lands on a half,
// so FISTP's rounding is that of the exact quotient. C++ conversions truncate instead, and
// long double is not the x87 format on every compiler.
SEARCHBENCH_FORCE_INLINE inline void DivideRoundedX87(int64_t& dividendQuotient,
                                                      const int32_t& divisor) {
  asm volatile(
      "finit\n\t"
      "fildll %0\n\t"
      "fildl %1\n\t"
      "fdivrp\n\t"
      "fistpll %0"
      : "+m"(dividendQuotient)
      : "m"(divisor)
      : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}

}  // namespace platform
