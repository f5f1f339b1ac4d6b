// The process priority around a measurement: raised for the two loops when the process may
// raise it, and afterwards back to the priority it had before, whatever that was.
#include <gtest/gtest.h>

#include <cstdint>

#include "driver/harness.hpp"
#include "platform/platform.hpp"

#if defined(_WIN32)
#include <windows.h>  // SetPriorityClass, the starting classes
#else
#include <sys/resource.h>  // setpriority, the starting nice values
#endif

namespace {

struct Start {
  int32_t priority;  // the process's priority before the measurement
  int32_t raised;    // the priority its loops run at when the process may raise it
};

#if defined(_WIN32)
// Real time is left alone, being higher than what the measurement asks for.
constexpr Start kStarts[] = {{IDLE_PRIORITY_CLASS, HIGH_PRIORITY_CLASS},
                             {NORMAL_PRIORITY_CLASS, HIGH_PRIORITY_CLASS},
                             {HIGH_PRIORITY_CLASS, HIGH_PRIORITY_CLASS}};
bool SetPriority(int32_t priority) {
  return SetPriorityClass(GetCurrentProcess(), static_cast<DWORD>(priority)) != 0;
}
#else
// In rising nice values, so that a process without privilege, which may only raise its nice
// value, still meets every start from 0 on. -15 is already above the measurement's -10.
constexpr Start kStarts[] = {{-15, -15}, {0, -10}, {5, -10}, {19, -10}};
bool SetPriority(int32_t priority) { return setpriority(PRIO_PROCESS, 0, priority) == 0; }
#endif

// Whether the process may raise itself to the priority, tried without the code under test.
bool MayRaiseTo(int32_t raised, int32_t start) {
  if (!SetPriority(raised)) return false;
  return SetPriority(start);
}

TEST(Priority, TheLoopsRunRaisedAndTheProcessEndsAtItsStartingPriority) {
  const int32_t original = platform::CurrentPriority();
  for (const Start& start : kStarts) {
    if (!SetPriority(start.priority) || platform::CurrentPriority() != start.priority) {
      continue;  // a start this process may not take
    }
    const bool mayRaise = MayRaiseTo(start.raised, start.priority);
    volatile int32_t inside = 0;
    harness::MeasureCycles(
        3, [] { return platform::CurrentPriority(); }, inside);
    EXPECT_EQ(inside, mayRaise ? start.raised : start.priority)
        << "during the loops, from " << start.priority;
    EXPECT_EQ(platform::CurrentPriority(), start.priority) << "after the measurement";
  }
  SetPriority(original);
}

TEST(Priority, RaisingReportsWhetherTheProcessMay) {
  const int32_t start = platform::CurrentPriority();
  const Start& typical = kStarts[1];
  const bool mayRaise = start == typical.priority && MayRaiseTo(typical.raised, start);
  const int32_t error = platform::RaisePriority();
  platform::RestorePriority();
  if (mayRaise) {
    EXPECT_EQ(error, 0);
  } else if (start == typical.priority) {
    EXPECT_NE(error, 0) << "a raise that was not allowed reported success";
    EXPECT_STRNE(platform::ErrorText(error), "");
  }
  EXPECT_EQ(platform::CurrentPriority(), start);
}

}  // namespace
