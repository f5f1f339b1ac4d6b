// MeasureCycles: the average time-stamp ticks per call of one routine, net of an empty loop
// of the same length. Each use expands the whole measurement around its own call, so every
// timed loop makes one direct call with fixed arguments and nothing else.
#pragma once

#include <cstdint>

#include "platform/cpu.hpp"
#include "platform/platform.hpp"
#include "util/attributes.hpp"

namespace harness {

// One set for every measurement, each written before it is read; measurements never overlap.
inline int32_t gLoopCount;    // N
inline int32_t gLoopCounter;  // counts both loops down from N, in memory
inline int64_t gCycleCount;   // the net tick count K, then the rounded K / N

// A routine's result as the 32-bit value the report prints. A wider pointer keeps its low
// 32 bits, read as a signed integer; on a 32-bit build that is the address itself.
SEARCHBENCH_FORCE_INLINE inline int32_t AsResult(int32_t value) { return value; }
SEARCHBENCH_FORCE_INLINE inline int32_t AsResult(const char* address) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(address));
}

// The net count K = (T3 - T2) - (T1 - T0) of the four time-stamp readings: the timed span less
// the empty one. Unsigned 64-bit differences wrap as two's complement, so a counter that wraps
// between two readings still gives the right span, and a longer empty span gives K < 0.
constexpr int64_t NetCount(uint64_t emptyStart, uint64_t emptyEnd, uint64_t timedStart,
                           uint64_t timedEnd) {
  return static_cast<int64_t>((timedEnd - timedStart) - (emptyEnd - emptyStart));
}

// Calls call() loopCount times (1 <= loopCount), storing every result in lastResult, and
// returns the net ticks per call rounded to nearest, ties to even; negative when the empty
// loop took longer. call must be a captureless lambda that makes the one call under test.
template <typename Call>
SEARCHBENCH_FORCE_INLINE inline int32_t MeasureCycles(int32_t loopCount, Call call,
                                                      volatile int32_t& lastResult) {
  gLoopCount = loopCount;
  platform::RaisePriority();

  // The empty loop: the same counter, set-up and serialising reads as the timed loop.
  const uint64_t emptyStart = platform::SerializedTimeStamp();
  gLoopCounter = loopCount;
  platform::SerializeBeforeLoop();
  do {
  } while (platform::DecrementInMemory(gLoopCounter));
  const uint64_t emptyEnd = platform::SerializedTimeStamp();

  const uint64_t timedStart = platform::SerializedTimeStamp();
  gLoopCounter = loopCount;
  platform::SerializeBeforeLoop();
  do {
    lastResult = AsResult(call());
  } while (platform::DecrementInMemory(gLoopCounter));
  const uint64_t timedEnd = platform::SerializedTimeStamp();

  gCycleCount = NetCount(emptyStart, emptyEnd, timedStart, timedEnd);
  platform::RestorePriority();

  platform::DivideRoundedX87(gCycleCount, gLoopCount);
  return static_cast<int32_t>(gCycleCount);
}

}  // namespace harness
