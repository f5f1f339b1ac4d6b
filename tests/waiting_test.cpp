// The rule that reads from the system's count of the time the process waited to run whether
// another process took the processor, and whose means that moved, on counts of real runs and
// at its limit, and the line it writes.
//
// The counts and figures are those of runs pinned to CPU 13 of a KVM guest on an AMD EPYC,
// family 26, model 2 (GCC 12 build), beside a shell's busy loop on the same CPU, as
// SEARCHBENCH_SHOW_GAUGE=1 showed them: as root, whose raised priority leaves the loop a slice
// of about 4 ms now and then, and unprivileged, which shares the processor half and half.
#include "driver/waiting.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using waiting::Verdict;

constexpr int64_t kCounterKilohertz = 2596078;

// The run as root: every pass waited, 3.9 to 8.0 ms.
constexpr int64_t kRootPassWaits[waiting::kPasses] = {7997312, 3999817, 8044623, 6053643,
                                                      7999625, 8019084, 3881239, 8001798};
// An idle run: the kernel's own threads took 18 and 65 us of two passes.
constexpr int64_t kIdlePassWaits[waiting::kPasses] = {17847, 64807, 0, 0, 0, 0, 0, 0};

TEST(Judge, ReadsRealRunsAsTheyWere) {
  struct Case {
    const char* what;
    const int64_t (&waits)[waiting::kPasses];
    Verdict expected;
  };
  const Case cases[] = {
      {"beside a busy loop", kRootPassWaits, {0xFF, 53997141}},
      {"idle", kIdlePassWaits, {0, 82654}},
  };
  for (const Case& c : cases) {
    const Verdict got = waiting::Judge(c.waits);
    EXPECT_EQ(got.waited, c.expected.waited) << c.what;
    EXPECT_EQ(got.waitedNanoseconds, c.expected.waitedNanoseconds) << c.what;
  }
}

// 200 us in a pass is the kernel's; a nanosecond more is another process's. A system that keeps
// no count judges nothing.
TEST(Judge, WaitedMoreThanTwoHundredMicroseconds) {
  struct Case {
    int64_t lastPass;
    waiting::PassSet waited;
  };
  const Case cases[] = {{200000, 0}, {200001, 0x80}, {-1, 0}};
  for (const Case& c : cases) {
    int64_t waits[waiting::kPasses] = {};
    waits[waiting::kPasses - 1] = c.lastPass;
    EXPECT_EQ(waiting::Judge(waits).waited, c.waited) << c.lastPass;
  }
  EXPECT_EQ(waiting::Waited(-1, 5), -1);
  EXPECT_EQ(waiting::Waited(5, 12), 7);
}

TEST(EffectOnMean, ComparesWithThePassesThatDidNotWaitOrCountsTheWait) {
  struct Case {
    const char* what;
    int32_t figures[waiting::kPasses];
    int64_t waits[waiting::kPasses];
    shared_core::CaseEffect expected;
  };
  const Case cases[] = {
      // As root: finstr waited in passes 1, 4 and 5 (pass 4 for 11 us); its mean 1659 against
      // the median 1356 of the other five.
      {"against the passes that did not wait",
       {2338, 1334, 1556, 1325, 2435, 1636, 1356, 1292},
       {3990193, 0, 0, 10636, 3986227, 0, 0, 0},
       {true, 223}},
      {"a case that never waited",
       {127, 126, 179, 117, 139, 115, 122, 114},
       {0, 0, 0, 0, 0, 0, 0, 0},
       {false, 0}},
      // Unprivileged: InStringL waited about 4 ms in every pass but the first, 898 ticks a
      // call over the run, of its mean 1958 (pass 1 alone read 879).
      {"one pass that did not wait is no reference",
       {879, 2013, 2060, 2015, 2070, 2397, 2053, 2182},
       {0, 4007138, 3710864, 3998756, 3982912, 3990814, 3997193, 4000298},
       {true, 458}},
  };
  for (const Case& c : cases) {
    const shared_core::CaseEffect got =
        waiting::EffectOnMean({c.figures, 10000, c.waits}, kCounterKilohertz);
    EXPECT_EQ(got.known, c.expected.known) << c.what;
    EXPECT_EQ(got.permille, c.expected.permille) << c.what;
  }
}

TEST(SayVerdict, SaysHowLongAndWhichMeans) {
  const shared_core::CaseInLine two[3] = {
      {"crt_strstr", false, 0}, {"finstr", true, 223}, {"Boyer-Moore short", true, 314}};
  const shared_core::CaseInLine none[3] = {
      {"crt_strstr", false, 0}, {"finstr", false, 0}, {"Boyer-Moore short", false, 0}};
  int64_t oneLong[waiting::kPasses] = {};
  oneLong[2] = 4004415;
  struct Case {
    Verdict verdict;
    const shared_core::CaseInLine (&cases)[3];
    const char* line;
  };
  const Case cases[] = {
      {waiting::Judge(kRootPassWaits), two,
       "another process took the processor during all 8 passes: this process waited 53.9 ms to "
       "run; it moved the means of finstr and Boyer-Moore short by 22.3% to 31.4%"},
      {waiting::Judge(oneLong), none,
       "another process took the processor during pass 3: this process waited 4.0 ms to run; it "
       "moved no case's mean by more than 5%"},
  };
  for (const Case& c : cases) {
    std::string line;
    waiting::SayVerdict(c.verdict, c.cases, [&](const char* text) { line += text; });
    EXPECT_EQ(line, c.line);
  }
}

}  // namespace
