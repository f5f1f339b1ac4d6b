#include "compare/harness/benchmarks.hpp"

#include <string.h>  // memchr

#include <chrono>
#include <thread>

#include "compare/harness/roofline.hpp"
#include "platform/cpu.hpp"

namespace compare {
namespace {

// A first search reads up to the end of its match, or the whole text when there is none; a
// count reads the whole text.
double BytesSearched(const char* engine, const Search& search, Mode mode) {
  if (mode == Mode::kCount) return static_cast<double>(search.textLength);
  const EngineTraits traits = TraitsOf(engine);
  const std::string_view sought = Sought(search, traits.folding);
  const int64_t found =
      ReferenceFind(std::string_view(search.text, search.textLength), sought, traits.folding);
  return found < 0 ? static_cast<double>(search.textLength)
                   : static_cast<double>(found) + static_cast<double>(sought.size());
}

template <typename Call>
void TimeCorpus(benchmark::State& state, const Search* search, Mode mode, double bytes) {
  for (auto _ : state) {
    // The arguments are read anew on every call: none is hoisted out of the loop, nor is the
    // call itself, which a compiler may do with a pure library search.
    benchmark::DoNotOptimize(search);
    int64_t answer = mode == Mode::kCount ? CountMatches(*search, Call{}, ToOffset{})
                                          : OffsetOf(Call{}(*search), *search);
    benchmark::DoNotOptimize(answer);
  }
  SetRates(state, bytes);
}

}  // namespace

Registry& Registered() {
  static Registry registry;
  return registry;
}

double gTicksPerSecond = 0;

// The ticks of 200 ms of the monotonic clock. Each end reads the clock and then the counter
// back to back; their distance, well under a microsecond, is a few parts per million of the span.
double MeasureTicksPerSecond() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point startTime = Clock::now();
  const uint64_t startTicks = platform::SerializedTimeStamp();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Clock::time_point endTime = Clock::now();
  const uint64_t endTicks = platform::SerializedTimeStamp();
  return static_cast<double>(endTicks - startTicks) /
         std::chrono::duration<double>(endTime - startTime).count();
}

void SetRates(benchmark::State& state, double bytesPerIteration) {
  const double bytes = static_cast<double>(state.iterations()) * bytesPerIteration;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  // A rate of bytes / ticksPerSecond per second, inverted: seconds * ticksPerSecond / bytes.
  state.counters["ticks_per_byte"] = benchmark::Counter(
      bytes / gTicksPerSecond, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void AddCorpusBenchmarks(const std::vector<CorpusWorkload>& workloads) {
  for (const CorpusWorkload& workload : workloads) {
    ForEachEngine([&](const auto& engine) {
      using Call = decltype(engine.call);
      const std::string name = std::string("Corpus/") + engine.name + "/" + workload.Name();
      if (!Admitted<Call>(name, engine.name, workload.search, workload.mode)) return;
      const double bytes = BytesSearched(engine.name, workload.search, workload.mode);
      const Search* search = &workload.search;
      const Mode mode = workload.mode;
      benchmark::RegisterBenchmark(name.c_str(), [search, mode, bytes](benchmark::State& state) {
        TimeCorpus<Call>(state, search, mode, bytes);
      })->UseRealTime();
    });
  }
}

void AddRooflineBenchmarks(const std::vector<CorpusText>& texts) {
  Registry& registry = Registered();
  for (const CorpusText& text : texts) {
    const std::string where = text.corpus + "/text:" + std::to_string(text.textLength);
    const std::string read = "Roofline/read/" + where;
    if (Selected(*registry.options, read + "/real_time")) {
      registry.names.push_back(read + "/real_time");
      benchmark::RegisterBenchmark(read.c_str(), [text](benchmark::State& state) {
        for (auto _ : state) {
          const char* bytes = text.text;
          benchmark::DoNotOptimize(bytes);
          unsigned char all = ReadEveryByte(bytes, text.textLength);
          benchmark::DoNotOptimize(all);
        }
        SetRates(state, static_cast<double>(text.textLength));
      })->UseRealTime();
    }
    const std::string scan = "Roofline/memchr/" + where;
    if (!Selected(*registry.options, scan + "/real_time")) continue;
    const int absent = AbsentByte(text.text, text.textLength);
    if (absent < 0) {
      std::fprintf(stderr,
                   "searchbench-compare: skipped memchr on %s: the text holds every byte value\n",
                   scan.c_str());
      ++registry.skipped;
      continue;
    }
    registry.names.push_back(scan + "/real_time");
    benchmark::RegisterBenchmark(scan.c_str(), [text, absent](benchmark::State& state) {
      for (auto _ : state) {
        const char* bytes = text.text;
        benchmark::DoNotOptimize(bytes);
        const void* found = memchr(bytes, absent, text.textLength);
        benchmark::DoNotOptimize(found);
      }
      SetRates(state, static_cast<double>(text.textLength));
    })->UseRealTime();
  }
}

}  // namespace compare
