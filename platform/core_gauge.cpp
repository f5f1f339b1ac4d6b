#include "platform/core_gauge.hpp"

#include <algorithm>
#include <limits>

namespace platform {
namespace {

int32_t Clamped(uint64_t ticks) {
  return static_cast<int32_t>(std::min<uint64_t>(ticks, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// LFENCE, RDTSC and LFENCE in one block: the first fence lets the read wait for the loop before
// it, the second keeps the next loop from starting before the read, and nothing the compiler
// schedules comes between them, which the intrinsics would allow. CPUID, which the report's
// measurement uses, serialises too, but in a virtual machine it exits to the hypervisor: about
// 13000 ticks here, varying by a thousand, more than a gauge loop takes.
uint64_t FencedTimeStamp() {
  uint32_t low;
  uint32_t high;
  asm volatile("lfence\n\trdtsc\n\tlfence" : "=a"(low), "=d"(high) : : "memory");
  return (uint64_t{high} << 32) | low;
}

// Assembly, because a compiler deletes a jump to the next instruction and folds repeated adds
// of a constant into one; neither loop would remain. The four chains are two adds deep per
// iteration, so the eight taken jumps, not the adds, set the pace. The loop head is on a
// 64-byte boundary and its 44 bytes fit one line, so no build places it differently.
[[gnu::noinline]] void GaugeThroughputLoop(uint32_t iterations) {
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
  uint32_t d = 0;
  asm volatile(
      ".p2align 6\n"
      "1:\n\t"
      "addl $1, %1\n\tjmp 2f\n2:\n\t"
      "addl $1, %2\n\tjmp 2f\n2:\n\t"
      "addl $1, %3\n\tjmp 2f\n2:\n\t"
      "addl $1, %4\n\tjmp 2f\n2:\n\t"
      "addl $1, %1\n\tjmp 2f\n2:\n\t"
      "addl $1, %2\n\tjmp 2f\n2:\n\t"
      "addl $1, %3\n\tjmp 2f\n2:\n\t"
      "addl $1, %4\n\tjmp 2f\n2:\n\t"
      "decl %0\n\t"
      "jnz 1b"
      : "+r"(iterations), "+r"(a), "+r"(b), "+r"(c), "+r"(d));
}

// Assembly for the same reason: each add waits for the one before, 16 cycles an iteration.
[[gnu::noinline]] void GaugeLatencyLoop(uint32_t iterations) {
  uint32_t a = 0;
  asm volatile(
      ".p2align 6\n"
      "1:\n\t"
      "addl $1, %1\n\taddl $1, %1\n\taddl $1, %1\n\taddl $1, %1\n\t"
      "addl $1, %1\n\taddl $1, %1\n\taddl $1, %1\n\taddl $1, %1\n\t"
      "addl $1, %1\n\taddl $1, %1\n\taddl $1, %1\n\taddl $1, %1\n\t"
      "addl $1, %1\n\taddl $1, %1\n\taddl $1, %1\n\taddl $1, %1\n\t"
      "decl %0\n\t"
      "jnz 1b"
      : "+r"(iterations), "+r"(a));
}

GaugeReading ReadCoreGauge() {
  const uint64_t start = FencedTimeStamp();
  uint64_t throughput = std::numeric_limits<uint64_t>::max();
  uint64_t latency = std::numeric_limits<uint64_t>::max();
  for (int run = 0; run < kGaugeRuns; ++run) {
    const uint64_t beforeThroughput = FencedTimeStamp();
    GaugeThroughputLoop(kGaugeLoopIterations);
    const uint64_t betweenLoops = FencedTimeStamp();
    GaugeLatencyLoop(kGaugeLoopIterations);
    const uint64_t afterLatency = FencedTimeStamp();
    throughput = std::min(throughput, betweenLoops - beforeThroughput);
    latency = std::min(latency, afterLatency - betweenLoops);
  }
  return {Clamped(throughput), Clamped(latency), static_cast<int64_t>(FencedTimeStamp() - start)};
}

}  // namespace platform
