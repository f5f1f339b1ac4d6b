// The benchmark's entry point: 8 passes over the plan, then the summary and the key wait.
#include <cstddef>
#include <cstdint>

#include "driver/harness.hpp"
#include "driver/plan.hpp"
#include "platform/platform.hpp"
#include "util/console.hpp"

namespace {

constexpr int kPasses = 8;
constexpr int kPassesLog2 = 3;
static_assert(1 << kPassesLog2 == kPasses);

constexpr char kSeparator[] = "----------------------";
constexpr char kLineEnd[] = "\r\n";
constexpr char kPrompt[] = "Press any key to continue ...";

// Per case: the sum of its per-pass averages modulo 2^32, then its mean; and the value its
// routine returned last, written by every call of the timed loop.
uint32_t gTotal[plan::kCaseCount];
volatile int32_t gLastResult[plan::kCaseCount];

// Holds the longest decimal text, 12 bytes, with room to spare for the word-wide length.
char gNumberText[20];

void WriteNumber(int32_t value) {
  SignedToDecimal(value, gNumberText);
  ConsoleWrite(gNumberText);
}

// Kept out of line so that each case's measurement is one function of its own.
template <size_t Index, typename Case>
[[gnu::noinline]] void RunCase(const Case& row) {
  const int32_t average = harness::MeasureCycles(row.loopCount, row.call, gLastResult[Index]);
  gTotal[Index] += static_cast<uint32_t>(average);
  WriteNumber(average);
  ConsoleWrite(row.passLabel);
}

void RunPass() {
  plan::ForEachCase([](auto index, const auto& row) { RunCase<index()>(row); });
}

void WriteSummary() {
  for (uint32_t& total : gTotal) total >>= kPassesLog2;
  ConsoleWrite(kSeparator);
  ConsoleWrite(kLineEnd);
  plan::ForEachCase([](auto index, const auto& row) {
    WriteNumber(static_cast<int32_t>(gTotal[index()]));
    ConsoleWrite(row.summaryLabel);
    WriteNumber(gLastResult[index()]);
    ConsoleWrite(kLineEnd);
  });
  ConsoleWrite(kSeparator);
  ConsoleWrite(kLineEnd);
  ConsoleWrite(kPrompt);
}

}  // namespace

int main() {
  plan::gHaystackLength = static_cast<int32_t>(StringLengthByte(plan::kHaystack));
  plan::gShortPatternLength = static_cast<int32_t>(StringLengthByte(plan::kShortPattern));
  plan::gLongPatternLength = static_cast<int32_t>(StringLengthByte(plan::kLongPattern));

  for (int pass = 0; pass < kPasses; ++pass) RunPass();
  WriteSummary();
  WaitForKey();
  ConsoleWrite(kLineEnd);
  platform::ExitProcess(0);
}
