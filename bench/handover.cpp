// searchbench-handover: how much a case of the report costs depending on what ran before it.
// The report measures each case right after another one; this times the two reference cases
// and InStringL, whose report figures differ most from a steady loop of the same call, with
// the report's own harness, calls and loop counts: after nothing, after each case of the plan
// has run for its loop count, and after the whole rest of a pass (the other nine cases in the
// report's order). A case with fewer calls than the others is timed with ten and a hundred
// times as many as well, to show how long the state it starts from lasts.
// Each measurement has the core gauge read right before and right after it, as the report reads
// it around its passes: a measurement taken while another hardware thread shared the core reads
// up to twice its figure, which is no hand-over. Figures are medians of eight measurements in
// ticks per call, as in the report, of those on an unshared core where they are at least half;
// the output is a Markdown table.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "driver/harness.hpp"
#include "driver/plan.hpp"
#include "driver/shared_core.hpp"
#include "platform/core_gauge.hpp"
#include "platform/processor.hpp"

namespace {

constexpr int kRounds = 8;
constexpr std::string_view kMeasured[] = {"crt_strstr", "InStringL", "StrStrI"};

volatile int32_t gResult;

template <typename Call>
void RunFor(int32_t calls, Call call) {
  for (int32_t i = 0; i < calls; ++i) gResult = harness::AsResult(call());
}

// One measurement, and the core gauge's ratio of the more shared of the readings around it:
// sharing that began or ended during it reached part of its calls.
struct Measurement {
  int32_t ticks;
  int64_t ratio;
};
using Cell = std::array<Measurement, kRounds>;

int64_t RatioOf(const platform::GaugeReading& reading) {
  return shared_core::RatioOf({reading.throughputTicks, reading.latencyTicks});
}

// kRounds measurements of measured, each right after before has run.
template <typename Before, typename Measured>
Cell MeasuredAfter(Before before, Measured measured, int32_t calls) {
  Cell cell{};
  for (Measurement& measurement : cell) {
    before();
    const platform::GaugeReading earlier = platform::ReadCoreGauge();
    measurement.ticks = harness::MeasureCycles(calls, measured, gResult);
    const platform::GaugeReading later = platform::ReadCoreGauge();
    measurement.ratio = std::max(RatioOf(earlier), RatioOf(later));
  }
  return cell;
}

// What the report runs between two measurements of case skipped: every other case of the
// plan, in order from the one after it round to the one before, each for its loop count.
void RestOfPassBefore(size_t skipped) {
  plan::ForEachCase([skipped](auto index, const auto& row) {
    if (index() > skipped) RunFor(row.loopCount, row.call);
  });
  plan::ForEachCase([skipped](auto index, const auto& row) {
    if (index() < skipped) RunFor(row.loopCount, row.call);
  });
}

int32_t MostCalls() {
  int32_t most = 0;
  plan::ForEachCase([&](auto, const auto& row) { most = std::max(most, row.loopCount); });
  return most;
}

// One row of the table: the case, its calls, and a cell for what ran before it.
struct Row {
  const char* name;
  int32_t calls;
  std::vector<Cell> cells;
};

template <typename Measured>
Row RowOf(const char* name, Measured measured, int32_t calls, size_t planIndex) {
  Row row = {name, calls, {}};
  row.cells.push_back(MeasuredAfter([] {}, measured, calls));
  plan::ForEachCase([&](auto, const auto& before) {
    row.cells.push_back(
        MeasuredAfter([&] { RunFor(before.loopCount, before.call); }, measured, calls));
  });
  row.cells.push_back(MeasuredAfter([&] { RestOfPassBefore(planIndex); }, measured, calls));
  return row;
}

// The ratio of an unshared core: the processor's where it is known, else the run's lowest, as
// the report takes it.
int64_t UnsharedReference(const std::vector<Row>& rows) {
  const platform::ProcessorIdentity processor = platform::IdentifyProcessor();
  const int64_t known =
      shared_core::UnsharedRatio(processor.vendor, processor.family, processor.model);
  if (known > 0) return known;
  int64_t best = 0;
  for (const Row& row : rows) {
    for (const Cell& cell : row.cells) {
      for (const Measurement& measurement : cell) {
        if (measurement.ratio > 0 && (best == 0 || measurement.ratio < best)) {
          best = measurement.ratio;
        }
      }
    }
  }
  return best;
}

// The cell as the table shows it: the median of the measurements on an unshared core where
// they are at least half (the mean of the middle two), marked where the others were left out
// or were more than half.
std::string CellText(const Cell& cell, int64_t reference) {
  std::vector<int32_t> unshared;
  std::vector<int32_t> every;
  for (const Measurement& measurement : cell) {
    every.push_back(measurement.ticks);
    const bool shared = reference > 0 && shared_core::SharePermille(reference, measurement.ratio) <
                                             shared_core::kSharedLimitPermille;
    if (!shared) unshared.push_back(measurement.ticks);
  }
  const size_t shared = every.size() - unshared.size();
  std::vector<int32_t>& kept = 2 * shared > every.size() ? every : unshared;
  std::sort(kept.begin(), kept.end());
  const size_t middle = kept.size() / 2;
  const int64_t median = kept.size() % 2 != 0
                             ? kept[middle]
                             : (int64_t{kept[middle - 1]} + kept[middle] + 1) / 2;
  std::string text = std::to_string(median);
  if (shared == 0) return text;
  return text + (2 * shared > every.size() ? " \xe2\x80\xa0" : " \xc2\xb0") +
         std::to_string(shared);
}

}  // namespace

int main() {
  plan::MeasureLengths();
  const int32_t mostCalls = MostCalls();
  // The first tens of milliseconds after start run slow (the report's first pass shows it too):
  // a quarter of a second of calls first, so that "nothing" means only that.
  RunFor(300000, std::get<0>(plan::kCases).call);
  std::vector<Row> rows;
  plan::ForEachCase([&](auto index, const auto& row) {
    if (std::find(std::begin(kMeasured), std::end(kMeasured), row.name) == std::end(kMeasured)) {
      return;
    }
    for (int32_t calls = row.loopCount; calls <= mostCalls; calls *= 10) {
      rows.push_back(RowOf(row.name, row.call, calls, index()));
    }
  });

  const int64_t reference = UnsharedReference(rows);
  std::printf("| case measured | calls | after nothing |");
  plan::ForEachCase([](auto, const auto& row) { std::printf(" %s |", row.name); });
  std::printf(" rest of the pass |\n|---|---|---|");
  plan::ForEachCase([](auto, const auto&) { std::printf("---|"); });
  std::printf("---|\n");
  size_t marked = 0;
  for (const Row& row : rows) {
    std::printf("| %s | %d |", row.name, row.calls);
    for (const Cell& cell : row.cells) {
      const std::string text = CellText(cell, reference);
      marked += text.find(' ') != std::string::npos ? 1 : 0;
      std::printf(" %s |", text.c_str());
    }
    std::printf("\n");
  }
  if (marked == 0) {
    std::printf("\nNo measurement was on a core another hardware thread shared, as the core "
                "gauge read it right before and after each.\n");
  } else {
    std::printf("\n%zu of the cells hold measurements on a core another hardware thread "
                "shared, as the core gauge read it right before and after each: \xc2\xb0N, N of "
                "the eight left out of the median; \xe2\x80\xa0N, N of them, more than half, "
                "and the median theirs, up to twice an unshared core's.\n",
                marked);
  }
  return 0;
}
