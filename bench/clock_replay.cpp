// searchbench-clock-replay: the core's clock line that the report program's rule gives a recorded
// run, for bench/warnings.py to judge an audit's runs against another idle range than the one
// they were judged against. One run a line on standard input, whitespace between the numbers:
// the idle range's low and high end in MHz (0 0 for a processor the table lacks), the counter's
// rate in kHz, the gauge's 18 readings as SEARCHBENCH_SHOW_GAUGE=1 lists them (throughput and
// latency ticks each), and each case's 8 pass figures in the plan's order. One line out for each:
// the run's fastest pass in MHz, a tab, and the line after "warning: ", empty where there is none.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/core_clock.hpp"
#include "driver/plan.hpp"

namespace {

constexpr int kReadings = 2 * core_clock::kPasses + 2;

struct Run {
  shared_core::ClockRange idle;
  int64_t counterKilohertz;
  shared_core::Readings readings;
  disturbance::PassFigures figures[plan::kCaseCount];
};

// The next whole number of the line at *at, which it moves past; false where there is none.
bool Next(const char*& at, int64_t& value) {
  char* end = nullptr;
  errno = 0;
  const long long read = std::strtoll(at, &end, 10);
  if (end == at || errno != 0) return false;
  at = end;
  value = read;
  return true;
}

bool Parse(const char* line, Run& run) {
  int64_t numbers[3 + 2 * kReadings + plan::kCaseCount * core_clock::kPasses] = {};
  for (int64_t& number : numbers) {
    if (!Next(line, number)) return false;
  }
  int64_t unused = 0;
  if (Next(line, unused)) return false;
  const int64_t* at = numbers;
  run.idle = {at[0], at[1]};
  run.counterKilohertz = at[2];
  at += 3;
  shared_core::Reading inOrder[kReadings] = {};
  for (shared_core::Reading& reading : inOrder) {
    reading = {static_cast<int32_t>(at[0]), static_cast<int32_t>(at[1])};
    at += 2;
  }
  run.readings.start = inOrder[0];
  for (int pass = 0; pass < core_clock::kPasses; ++pass) {
    run.readings.before[pass] = inOrder[1 + 2 * pass];
    run.readings.after[pass] = inOrder[2 + 2 * pass];
  }
  run.readings.end = inOrder[kReadings - 1];
  for (disturbance::PassFigures& figures : run.figures) {
    for (int32_t& figure : figures) figure = static_cast<int32_t>(*at++);
  }
  return true;
}

std::string Replayed(const Run& run) {
  int64_t fastest = 0;
  for (int pass = 0; pass < core_clock::kPasses; ++pass) {
    fastest =
        std::max(fastest, core_clock::PassMegahertz(run.readings, pass, run.counterKilohertz));
  }
  std::string line = std::to_string(fastest) + "\t";
  const core_clock::Verdict verdict =
      core_clock::Judge(run.readings, run.counterKilohertz, run.idle);
  if (verdict.off == 0) return line;
  shared_core::CaseInLine cases[plan::kCaseCount] = {};
  plan::ForEachCase([&](auto index, const auto& row) {
    cases[index()] = core_clock::CaseInLine(verdict, row.name, run.figures[index()]);
  });
  core_clock::SayVerdict(verdict, cases, [&](const char* text) { line += text; });
  return line;
}

}  // namespace

int main() {
  std::string line;
  long lineNumber = 0;
  for (int c = std::getchar();; c = std::getchar()) {
    if (c != '\n' && c != EOF) {
      line += static_cast<char>(c);
      continue;
    }
    if (c == EOF && line.empty()) break;
    ++lineNumber;
    Run run = {};
    if (!Parse(line.c_str(), run)) {
      std::fprintf(stderr, "searchbench-clock-replay: line %ld is not a recorded run\n",
                   lineNumber);
      return EXIT_FAILURE;
    }
    std::printf("%s\n", Replayed(run).c_str());
    line.clear();
    if (c == EOF) break;
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_SUCCESS : EXIT_FAILURE;
}
