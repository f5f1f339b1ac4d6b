/*
 * Hands the benchmark library pairs of a key and a string, which it writes with the results: plain
 * facts of the machine, and JSON documents packed into a string. EnginesJson and GaugeJson only
 * build values; the caller passes them to AddJsonContext to get them into the context.
 * AddMachineContext reads gTicksPerSecond, so main measures the rate first and calls it before the
 * benchmarks run, while the JSON values are added after the run.
 */
#include "compare/harness/context.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "compare/engines/engines.hpp"
#include "compare/harness/core_watch.hpp"
#include "compare/harness/counters.hpp"
#include "compare/harness/facts.hpp"
#include "driver/shared_core.hpp"
#include "platform/platform.hpp"
#include "platform/processor.hpp"

namespace compare {
namespace {

#if defined(__clang__)
// Clang is tested for first because it defines __GNUC__ too and would otherwise be recorded as
// GCC.
constexpr char kCompiler[] = "Clang " __clang_version__;
#elif defined(__GNUC__)
constexpr char kCompiler[] = "GCC " __VERSION__;
#else
constexpr char kCompiler[] = "unknown compiler";
#endif

}  // namespace

// Needs MeasureTicksPerSecond's result in gTicksPerSecond already: the variable starts at 0, and
// that 0 would be recorded as the rate.
void AddMachineContext() {
  benchmark::AddCustomContext("tsc_ticks_per_second", std::to_string(gTicksPerSecond));
  benchmark::AddCustomContext("compiler", kCompiler);
  const platform::ProcessorIdentity processor = platform::IdentifyProcessor();
  benchmark::AddCustomContext("cpu_brand", processor.brand);
  benchmark::AddCustomContext("cpu_vendor", processor.vendor);
  benchmark::AddCustomContext("cpu_family", std::to_string(processor.family));
  benchmark::AddCustomContext("cpu_model", std::to_string(processor.model));
  benchmark::AddCustomContext("cpu_stepping", std::to_string(processor.stepping));
  // The names in kVectorIsas order, with one space between two of them and none at the ends; it
  // stays empty when no set is usable. The strstr basis below quotes it again.
  std::string usable;
  for (const platform::VectorIsa isa : platform::kVectorIsas) {
    if (platform::IsaUsable(isa))
      usable += std::string(usable.empty() ? "" : " ") + platform::IsaName(isa);
  }
  benchmark::AddCustomContext("cpu_isas", usable);
  benchmark::AddCustomContext("vector_isa", platform::IsaName(platform::VectorIsaInUse()));
  // The id is built from the widest usable set, not from the set in use recorded just above.
  benchmark::AddCustomContext("machine_id",
                              platform::MachineId(processor, platform::WidestUsableIsa()));
  benchmark::AddCustomContext("libc", platform::CLibraryVersion());
  // The C library takes its strstr when it is loaded, among routines of its own for the
  // processor's features, and says nowhere which it took: no figure names the routine, and the
  // context records what decides it instead.
  benchmark::AddCustomContext("libc_strstr", "unknown");
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  std::string basis = platform::CLibraryVersion();
  basis += " picks it when loaded, by the processor's features (cpu_isas: " + usable +
           ") and GLIBC_TUNABLES (";
  // A variable that is not set reads as unset without quotes, while one set to nothing reads as
  // "", so the two stay apart. Its value comes from outside the program and is therefore escaped.
  basis += tunables == nullptr ? std::string("unset") : '"' + Escaped(tunables) + '"';
  benchmark::AddCustomContext("libc_strstr_basis", basis + ")");
}

void AddJsonContext(const std::string& key, const nlohmann::ordered_json& value) {
  // The texts in it are escaped where they came from outside (Escaped); a byte that is no UTF-8
  // all the same becomes U+FFFD rather than end the run at its last step.
  benchmark::AddCustomContext(
      key, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Starts from an explicit array, since a default-made value is null and an empty table should
// still give a list. A maximumText of SIZE_MAX becomes null; any other limit is written as a
// number.
nlohmann::ordered_json EnginesJson() {
  nlohmann::ordered_json engines = nlohmann::ordered_json::array();
  ForEachEngine([&](const auto& engine) {
    const EngineFacts& facts = engine.facts;
    engines.push_back({{"name", facts.name},
                       {"family", EngineFamilyName(facts.family)},
                       {"colour", facts.colour},
                       {"ours", facts.Ours()},
                       {"ignores_case", facts.IgnoresCase()},
                       {"zero_terminated", facts.traits.zeroTerminated},
                       {"minimum_pattern", facts.traits.minimumPattern},
                       {"maximum_text", facts.traits.maximumText == SIZE_MAX
                                            ? nlohmann::ordered_json()
                                            : nlohmann::ordered_json(facts.traits.maximumText)},
                       {"none_is_zero", facts.traits.noneIsZero},
                       {"folding", FoldingName(facts.traits.folding)}});
  });
  return engines;
}

// Both figures are scaled to plain fractions, cast to double first so that the division keeps its
// decimals: a ratio of 12500 parts per 10000 gives 1.25, a limit of 900 permille 0.9. A ratio of
// 0, which means not known, becomes null.
nlohmann::ordered_json GaugeJson() {
  const int64_t unshared = UnsharedCoreRatio();
  return {{"unshared_ratio", unshared > 0 ? nlohmann::ordered_json(static_cast<double>(unshared) /
                                                                   10000)
                                          : nlohmann::ordered_json()},
          {"shared_below_share", static_cast<double>(shared_core::kSharedLimitPermille) / 1000}};
}

}  // namespace compare
