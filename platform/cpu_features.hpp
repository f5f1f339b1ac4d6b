// Which optional instruction sets the processor offers, for code that picks a path at run
// time. Only the compiler's own query is used: it reads CPUID, and for the 256-bit registers
// also checks (XGETBV) that the operating system saves them across a switch, without which
// an AVX2 instruction would fault even on a processor that has it.
#pragma once

namespace platform {

// The processor has AVX2 and the system preserves its registers.
inline bool HasAvx2() {
  // Initialises the query's data, which may not have happened yet when this runs from
  // another static initialiser; calling it again is harmless.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

}  // namespace platform
