// What the system tells a measurement of the processor it lost: the time the process waited to
// run grows by about what a busy process on the same processor took from it.
#include <gtest/gtest.h>
#include <sched.h>     // sched_setaffinity, sched_getcpu: one processor for both
#include <signal.h>    // kill
#include <sys/wait.h>  // waitpid
#include <unistd.h>    // fork

#include <chrono>

#include "platform/platform.hpp"

namespace {

void PinTo(int processor) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  sched_setaffinity(0, sizeof one, &one);
}

// Spins for the given wall-clock time, in which the process runs only for its share.
void SpinFor(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  volatile uint64_t spins = 0;
  while (std::chrono::steady_clock::now() < end) spins = spins + 1;
}

TEST(ScheduleMark, CountsTheTimeABusyProcessOnTheSameProcessorTook) {
  const platform::ScheduleMark alone = platform::ReadScheduleMark();
  ASSERT_GE(alone.waitedNanoseconds, 0) << "Linux counts the time a process waits to run";
  const int processor = sched_getcpu();
  ASSERT_GE(processor, 0);
  PinTo(processor);
  const pid_t busy = fork();
  ASSERT_GE(busy, 0);
  if (busy == 0) {
    PinTo(processor);
    for (volatile uint64_t spins = 0;;) spins = spins + 1;
  }
  const platform::ScheduleMark before = platform::ReadScheduleMark();
  SpinFor(std::chrono::milliseconds(200));
  const platform::ScheduleMark after = platform::ReadScheduleMark();
  kill(busy, SIGKILL);
  waitpid(busy, nullptr, 0);
  // At the same priority the two share the processor about half and half: 100 ms each.
  EXPECT_GT(after.waitedNanoseconds - before.waitedNanoseconds, 40'000'000);
  EXPECT_GT(after.involuntarySwitches, before.involuntarySwitches);
  EXPECT_GE(before.waitedNanoseconds, alone.waitedNanoseconds);
}

}  // namespace
