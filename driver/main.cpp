// The benchmark's entry point: 8 passes over the plan, then the summary and the key wait.
// Standard output carries the report and nothing else; what the user should know about the
// run (a priority that could not be raised, a disturbed measurement, a lost report) goes to
// standard error, one line each.
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "driver/core_clock.hpp"
#include "driver/disturbance.hpp"
#include "driver/harness.hpp"
#include "driver/plan.hpp"
#include "driver/shared_core.hpp"
#include "driver/symbol_names.hpp"
#include "driver/waiting.hpp"
#include "platform/console.hpp"
#include "platform/core_gauge.hpp"
#include "platform/platform.hpp"
#include "platform/processor.hpp"
#include "util/text.hpp"

namespace {

using disturbance::kPasses;

constexpr char kSeparator[] = "----------------------";
constexpr char kLineEnd[] = "\r\n";
constexpr char kPrompt[] = "Press any key to continue ...";

// Per case: its figure of every pass, and the value its routine returned last, written by
// every call of the timed loop.
disturbance::PassFigures gFigures[plan::kCaseCount];
volatile int32_t gLastResult[plan::kCaseCount];

// Per case: how many passes lost the processor and how many moved to another one, and the set
// of passes that did either.
int32_t gSwitchedPasses[plan::kCaseCount];
int32_t gMovedPasses[plan::kCaseCount];
disturbance::PassSet gInterruptedPasses[plan::kCaseCount];
// Per case and pass: how long the process waited to run during the measurement; -1 if unknown.
int64_t gCaseWaits[plan::kCaseCount][kPasses];

// The core gauge before the first pass, around every pass and after the last, what its
// readings cost, and the time-stamp span of the run up to the summary.
platform::GaugeReading gGaugeStart;
platform::GaugeReading gGaugeBefore[kPasses];
platform::GaugeReading gGaugeAfter[kPasses];
platform::GaugeReading gGaugeEnd;
int64_t gGaugeCost;
int64_t gRunTicks;

// The time the process had waited to run, right before and right after each pass (-1 where the
// system does not say), and the counter's rate over the run, from the steady clock.
int64_t gWaitedBefore[kPasses];
int64_t gWaitedAfter[kPasses];
int64_t gCounterKilohertz;

// Holds the longest decimal text, 12 bytes, with room to spare for the word-wide length.
char gNumberText[20];

const char* gProgramName = "searchbench";

// One line for standard error, built in place: the longest, the waits of every measurement,
// takes about 1500 bytes.
char gMessage[2048];
size_t gMessageLength;

void Say(const char* text) {
  while (*text != '\0' && gMessageLength < sizeof gMessage) gMessage[gMessageLength++] = *text++;
}

void SayNumber(int64_t value) {
  char digits[24];
  size_t count = 0;
  const bool negative = value < 0;
  // In unsigned arithmetic, so that the most negative value has its magnitude.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) digits[count++] = '-';
  char text[24];
  for (size_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  text[count] = '\0';
  Say(text);
}

// A share in tenths of a percent, written as a percentage with one decimal.
void SayPermille(int64_t permille) {
  SayNumber(permille / 10);
  const char decimal[] = {'.', static_cast<char>('0' + permille % 10), '%', '\0'};
  Say(decimal);
}

void StartMessage(const char* kind) {
  gMessageLength = 0;
  Say(gProgramName);
  Say(": ");
  Say(kind);
}

void EndMessage() {
  Say(platform::MessageLineEnd());
  platform::WriteStandardError(gMessage, static_cast<uint32_t>(gMessageLength));
}

// The name the user ran the program by, without its folder, as other tools name themselves.
void SetProgramName(const char* invokedAs) {
  if (invokedAs == nullptr || *invokedAs == '\0') return;
  const char* name = invokedAs;
  for (const char* at = invokedAs; *at != '\0'; ++at) {
    if (*at == '/' || *at == '\\') name = at + 1;
  }
  if (*name == '\0') return;
  // Windows passes the file name, extension and all.
  static char withoutExtension[64];
  const size_t length = StringLengthByte(name);
  constexpr char kExtension[] = ".exe";
  constexpr size_t kExtensionLength = sizeof kExtension - 1;
  if (length > kExtensionLength && length < sizeof withoutExtension) {
    bool isExe = true;
    for (size_t i = 0; i < kExtensionLength; ++i) {
      const char c = name[length - kExtensionLength + i];
      isExe = isExe && (c == kExtension[i] || c == kExtension[i] - ('a' - 'A'));
    }
    if (isExe) {
      for (size_t i = 0; i < length - kExtensionLength; ++i) withoutExtension[i] = name[i];
      withoutExtension[length - kExtensionLength] = '\0';
      name = withoutExtension;
    }
  }
  gProgramName = name;
}

// A report that cannot be written whole is worth nothing more: the run ends at once, without
// the rest of the passes and without a prompt that nobody may see, and says why.
[[noreturn]] void FailToWrite(int32_t error) {
  StartMessage("cannot write the report: ");
  Say(platform::ErrorText(error));
  EndMessage();
  platform::ExitProcess(1);
}

void Write(const char* text) {
  const uint32_t length = StringLengthByte(text);
  if (ConsoleWrite(text) != length) FailToWrite(platform::LastError());
}

void WriteNumber(int32_t value) {
  SignedToDecimal(value, gNumberText);
  Write(gNumberText);
}

void WarnIfPriorityCannotBeRaised() {
  const int32_t error = platform::RaisePriority();
  platform::RestorePriority();
  if (error == 0) return;
  StartMessage("warning: could not raise the priority (");
  Say(platform::ErrorText(error));
  Say("); figures may include time taken by other processes");
  EndMessage();
}

// Kept out of line so that each case's measurement is one function of its own, which the
// tests of the generated code find by its name, symbol_names::kRunCase. The schedule is read
// right outside the measurement, never inside its timed spans.
template <size_t Index, typename Case>
[[gnu::noinline]] void RunCase(const Case& row, int pass) {
  const platform::ScheduleMark before = platform::ReadScheduleMark();
  const int32_t average = harness::MeasureCycles(row.loopCount, row.call, gLastResult[Index]);
  const platform::ScheduleMark after = platform::ReadScheduleMark();
  const bool switched = after.involuntarySwitches != before.involuntarySwitches;
  const bool moved = after.processor != before.processor;
  gSwitchedPasses[Index] += switched;
  gMovedPasses[Index] += moved;
  if (switched || moved) gInterruptedPasses[Index] |= disturbance::PassSet{1} << pass;
  gCaseWaits[Index][pass] = waiting::Waited(before.waitedNanoseconds, after.waitedNanoseconds);
  gFigures[Index][pass] = average;
  WriteNumber(average);
  Write(row.passLabel);
}

void RunPass(int pass) {
  plan::ForEachCase([pass](auto index, const auto& row) { RunCase<index()>(row, pass); });
}

void WriteSummary() {
  Write(kSeparator);
  Write(kLineEnd);
  plan::ForEachCase([](auto index, const auto& row) {
    WriteNumber(disturbance::MeanOfPasses(gFigures[index()]));
    Write(row.summaryLabel);
    WriteNumber(gLastResult[index()]);
    Write(kLineEnd);
  });
  Write(kSeparator);
  Write(kLineEnd);
}

// "pass 1 read 3210", and so on for each pass in the set, marking those that lost the processor.
void SayPasses(disturbance::PassSet passes, disturbance::PassSet interrupted,
               const disturbance::PassFigures& figures) {
  const char* separator = "";
  for (int pass = 0; pass < kPasses; ++pass) {
    if ((passes >> pass & 1) == 0) continue;
    Say(separator);
    Say("pass ");
    SayNumber(pass + 1);
    Say(" read ");
    SayNumber(figures[pass]);
    if ((interrupted >> pass & 1) != 0) Say(" (interrupted)");
    separator = ", ";
  }
}

void SayInterruptions(int32_t interrupted, int32_t switched, int32_t moved) {
  SayNumber(interrupted);
  Say(" of ");
  SayNumber(kPasses);
  Say(" passes interrupted (");
  if (switched != 0) {
    Say("context switch: ");
    SayNumber(switched);
  }
  if (switched != 0 && moved != 0) Say(", ");
  if (moved != 0) {
    Say("processor change: ");
    SayNumber(moved);
  }
  Say(")");
}

// One line per case whose figure may be off: a mean that some passes moved away from what most
// of them read, or a median that most passes' interruptions may have moved with it. A case
// whose passes spread without moving its mean, or whose few interruptions moved nothing, is
// left alone.
template <size_t Index>
void WarnOfDisturbance(const char* name, const shared_core::Verdict& verdict) {
  const disturbance::PassFigures& figures = gFigures[Index];
  const disturbance::MeanCheck check = disturbance::CheckMean(figures);
  const int32_t interrupted = std::popcount(gInterruptedPasses[Index]);
  const bool shared = disturbance::MedianMayBeMoved(interrupted);
  if (!check.moved && !shared) return;
  if (shared_core::SaidByTheGauge(check, gInterruptedPasses[Index], shared, verdict.shared,
                                  verdict.changed)) {
    return;
  }
  StartMessage("warning: ");
  Say(name);
  Say(": mean ");
  SayNumber(check.mean);
  if (check.moved) {
    Say(" is ");
    SayPermille(check.permille < 0 ? -check.permille : check.permille);
    Say(check.permille < 0 ? " below" : " above");
    Say(" the median of its passes (");
    SayNumber(check.median);
    Say("); ");
    SayPasses(check.responsible, gInterruptedPasses[Index], figures);
    if (shared) Say("; the median too");
  }
  if (shared) {
    Say(" may include time taken by other processes: ");
    SayInterruptions(interrupted, gSwitchedPasses[Index], gMovedPasses[Index]);
  }
  EndMessage();
}

// Ticks over a span of the steady clock; 0 for a span too short to tell.
int64_t CounterKilohertz(int64_t ticks, std::chrono::steady_clock::duration span) {
  const int64_t microseconds = std::chrono::duration_cast<std::chrono::microseconds>(span).count();
  return microseconds > 0 ? ticks * 1000 / microseconds : 0;
}

platform::GaugeReading ReadGauge() {
  const platform::GaugeReading reading = platform::ReadCoreGauge();
  gGaugeCost += reading.costTicks;
  return reading;
}

void SayReading(const platform::GaugeReading& reading) {
  SayNumber(reading.throughputTicks);
  Say("/");
  SayNumber(reading.latencyTicks);
}

// Every reading of the gauge and what the readings cost.
void ShowGauge() {
  StartMessage("gauge: start ");
  SayReading(gGaugeStart);
  for (int pass = 0; pass < kPasses; ++pass) {
    Say("; pass ");
    SayNumber(pass + 1);
    Say(" ");
    SayReading(gGaugeBefore[pass]);
    Say(", ");
    SayReading(gGaugeAfter[pass]);
  }
  Say("; end ");
  SayReading(gGaugeEnd);
  Say("; cost ");
  SayNumber(gGaugeCost);
  Say(" of ");
  SayNumber(gRunTicks);
  Say(" ticks");
  EndMessage();
}

// The counter's rate and the core's clock at every reading of the gauge.
void ShowClock() {
  StartMessage("clock: counter ");
  SayNumber(gCounterKilohertz);
  Say(" kHz; core MHz start ");
  SayNumber(shared_core::ClockMegahertz(gGaugeStart.latencyTicks, gCounterKilohertz));
  for (int pass = 0; pass < kPasses; ++pass) {
    Say("; pass ");
    SayNumber(pass + 1);
    Say(" ");
    SayNumber(shared_core::ClockMegahertz(gGaugeBefore[pass].latencyTicks, gCounterKilohertz));
    Say(", ");
    SayNumber(shared_core::ClockMegahertz(gGaugeAfter[pass].latencyTicks, gCounterKilohertz));
  }
  Say("; end ");
  SayNumber(shared_core::ClockMegahertz(gGaugeEnd.latencyTicks, gCounterKilohertz));
  EndMessage();
}

// The time the process waited to run in each pass and, what the rule reads for the cases it
// names, in each case's measurement of it.
void ShowWaits() {
  StartMessage("waited:");
  if (gWaitedBefore[0] < 0) {
    Say(" not known on this system");
    EndMessage();
    return;
  }
  for (int pass = 0; pass < kPasses; ++pass) {
    Say(pass == 0 ? " pass " : "; pass ");
    SayNumber(pass + 1);
    Say(" ");
    SayNumber(gWaitedAfter[pass] - gWaitedBefore[pass]);
    Say(" ns");
  }
  Say("; in the measurements, ns:");
  plan::ForEachCase([](auto index, const auto& row) {
    Say(index() == 0 ? " " : "; ");
    Say(row.name);
    for (const int64_t waited : gCaseWaits[index()]) {
      Say(" ");
      SayNumber(waited);
    }
  });
  EndMessage();
}

// For the scripts that tune the rules: asked for by SEARCHBENCH_SHOW_GAUGE=1 in the
// environment.
void ShowGaugeIfAsked() {
  const char* asked = std::getenv("SEARCHBENCH_SHOW_GAUGE");
  if (asked == nullptr || asked[0] != '1' || asked[1] != '\0') return;
  ShowGauge();
  ShowClock();
  ShowWaits();
}

// What the processor table says of this processor; nullptr where it lacks it, or in a build
// left without it to show what such a processor gets.
const shared_core::UnsharedCore* KnownCore() {
#ifdef SEARCHBENCH_WITHOUT_PROCESSOR_TABLE
  return nullptr;
#else
  const platform::ProcessorIdentity processor = platform::IdentifyProcessor();
  return shared_core::FindUnsharedCore(processor.vendor, processor.family, processor.model);
#endif
}

shared_core::Reading AsReading(const platform::GaugeReading& reading) {
  return {reading.throughputTicks, reading.latencyTicks};
}

shared_core::Readings TheReadings() {
  shared_core::Readings readings = {};
  readings.start = AsReading(gGaugeStart);
  readings.end = AsReading(gGaugeEnd);
  for (int pass = 0; pass < kPasses; ++pass) {
    readings.before[pass] = AsReading(gGaugeBefore[pass]);
    readings.after[pass] = AsReading(gGaugeAfter[pass]);
  }
  return readings;
}

// One line for the whole run, before the case lines: a shared core reaches every case of the
// passes it shares, and the cases' own lines cannot see it when it reached most passes alike.
void WarnOfSharedCore(const shared_core::Verdict& verdict, int64_t excessPercent,
                      disturbance::PassSet waited) {
  if (verdict.shared == 0) return;
  shared_core::CaseInLine cases[plan::kCaseCount] = {};
  plan::ForEachCase([&](auto index, const auto& row) {
    const disturbance::PassFigures& figures = gFigures[index()];
    const shared_core::CaseEffect effect = shared_core::EffectOnMean(figures, verdict.shared);
    const int32_t interrupted = std::popcount(gInterruptedPasses[index()]);
    const bool saidByTheGauge = shared_core::SaidByTheGauge(
        disturbance::CheckMean(figures), gInterruptedPasses[index()],
        disturbance::MedianMayBeMoved(interrupted), verdict.shared, verdict.changed);
    cases[index()] = {row.name, shared_core::Named(effect, saidByTheGauge), effect.permille};
  });
  StartMessage("warning: ");
  shared_core::SayVerdict(verdict, excessPercent, waited, cases,
                          [](const char* text) { Say(text); });
  EndMessage();
}

// One line for the run when the core ran slower during part of it, or slower or faster throughout
// than this processor's idle runs reach: every case of those passes reads off by the same factor,
// which no case's own line can see when it reached all passes.
void WarnOfClock(const core_clock::Verdict& verdict) {
  if (verdict.off == 0) return;
  shared_core::CaseInLine cases[plan::kCaseCount] = {};
  plan::ForEachCase([&](auto index, const auto& row) {
    cases[index()] = core_clock::CaseInLine(verdict, row.name, gFigures[index()]);
  });
  StartMessage("warning: ");
  core_clock::SayVerdict(verdict, cases, [](const char* text) { Say(text); });
  EndMessage();
}

waiting::Verdict JudgeTheWaiting() {
  int64_t passWaits[kPasses] = {};
  for (int pass = 0; pass < kPasses; ++pass) {
    passWaits[pass] = waiting::Waited(gWaitedBefore[pass], gWaitedAfter[pass]);
  }
  return waiting::Judge(passWaits);
}

// One line for the run when another process took the processor, naming the cases whose
// measurements it reached enough to move their means.
void WarnOfWaiting(const waiting::Verdict& verdict) {
  if (verdict.waited == 0) return;
  shared_core::CaseInLine cases[plan::kCaseCount] = {};
  plan::ForEachCase([&](auto index, const auto& row) {
    const shared_core::CaseEffect effect = waiting::EffectOnMean(
        {gFigures[index()], row.loopCount, gCaseWaits[index()]}, gCounterKilohertz);
    cases[index()] = {row.name, shared_core::Named(effect, false), effect.permille};
  });
  StartMessage("warning: ");
  waiting::SayVerdict(verdict, cases, [](const char* text) { Say(text); });
  EndMessage();
}

// The lines of the run first, then each case's own.
void WarnOfDisturbances() {
  const shared_core::UnsharedCore* core = KnownCore();
  const shared_core::Readings readings = TheReadings();
  const shared_core::Verdict verdict =
      shared_core::Judge(readings, core == nullptr ? 0 : core->ratio);
  const waiting::Verdict waited = JudgeTheWaiting();
  WarnOfSharedCore(verdict, core == nullptr ? 0 : core->excessPercent, waited.waited);
  WarnOfClock(core_clock::Judge(readings, gCounterKilohertz,
                                core == nullptr ? shared_core::ClockRange{} : core->idleClock));
  WarnOfWaiting(waited);
  plan::ForEachCase(
      [&](auto index, const auto& row) { WarnOfDisturbance<index()>(row.name, verdict); });
}

}  // namespace

int main(int argumentCount, char** arguments) {
  SetProgramName(argumentCount > 0 ? arguments[0] : nullptr);
  plan::MeasureLengths();

  WarnIfPriorityCannotBeRaised();
  const auto runStartTime = std::chrono::steady_clock::now();
  const uint64_t runStart = platform::FencedTimeStamp();
  gGaugeStart = ReadGauge();
  for (int pass = 0; pass < kPasses; ++pass) {
    gGaugeBefore[pass] = ReadGauge();
    gWaitedBefore[pass] = platform::WaitedToRunNanoseconds();
    RunPass(pass);
    gWaitedAfter[pass] = platform::WaitedToRunNanoseconds();
    gGaugeAfter[pass] = ReadGauge();
  }
  gGaugeEnd = ReadGauge();
  gRunTicks = static_cast<int64_t>(platform::FencedTimeStamp() - runStart);
  gCounterKilohertz = CounterKilohertz(gRunTicks, std::chrono::steady_clock::now() - runStartTime);
  WriteSummary();
  ShowGaugeIfAsked();
  // After the summary and before the prompt, so that a terminal shows them under the figures.
  WarnOfDisturbances();
  Write(kPrompt);
  WaitForKey();
  Write(kLineEnd);
  platform::ExitProcess(0);
}

SEARCHBENCH_NAMED_IN_TESTS(harness::gLoopCounter, symbol_names::kLoopCounter);
SEARCHBENCH_NAMED_IN_TESTS(gLastResult, symbol_names::kLastResults);
SEARCHBENCH_NAMED_IN_TESTS(plan::gHaystackLength, symbol_names::kHaystackLength);
SEARCHBENCH_NAMED_IN_TESTS(plan::gShortPatternLength, symbol_names::kShortPatternLength);
SEARCHBENCH_NAMED_IN_TESTS(plan::gLongPatternLength, symbol_names::kLongPatternLength);
SEARCHBENCH_NAMED_IN_TESTS(corpus::kHaystackText, symbol_names::kHaystack);
SEARCHBENCH_NAMED_IN_TESTS(corpus::kShortPattern, symbol_names::kShortPattern);
SEARCHBENCH_NAMED_IN_TESTS(corpus::kCapitalShortPattern, symbol_names::kCapitalShortPattern);
SEARCHBENCH_NAMED_IN_TESTS(corpus::kCapitalLongPattern, symbol_names::kCapitalLongPattern);
SEARCHBENCH_NAMED_IN_TESTS(corpus::kLongPattern61, symbol_names::kLongPattern61);
SEARCHBENCH_NAMED_IN_TESTS(corpus::kLongPattern39, symbol_names::kLongPattern39);
SEARCHBENCH_NAMED_IN_TESTS(platform::GaugeThroughputLoop, symbol_names::kGaugeThroughputLoop);
SEARCHBENCH_NAMED_IN_TESTS(platform::GaugeLatencyLoop, symbol_names::kGaugeLatencyLoop);
SEARCHBENCH_NAMED_IN_TESTS(finstr, symbol_names::kFinstr);
SEARCHBENCH_NAMED_IN_TESTS(InStringL, symbol_names::kInStringL);
SEARCHBENCH_NAMED_IN_TESTS(InstrCi, symbol_names::kInstrCi);
SEARCHBENCH_NAMED_IN_TESTS(BoyerMooreSearch, symbol_names::kBoyerMooreSearch);
SEARCHBENCH_NAMED_IN_TESTS(StringLengthByte, symbol_names::kStringLengthByte);
SEARCHBENCH_NAMED_IN_TESTS(StringLengthWord, symbol_names::kStringLengthWord);
