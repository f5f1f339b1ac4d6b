// What a run adds to the context of its output: the machine it ran on, and each structured value
// the scripts read (the engine table, the benchmarks' facts and figures, the roofline's verdicts,
// the ranking) as a JSON document in a string, since the library's context takes strings alone.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace compare {

// The processor, its vector sets and the one in use, the C library and its strstr, the
// compiler, and the time-stamp rate measured at start.
void AddMachineContext();

// value as the document the context's key holds. Every control byte in it is escaped: the
// library escapes quotes, backslashes and the common control bytes when it writes a context
// value, but passes the others on raw, which no JSON reader takes.
void AddJsonContext(const std::string& key, const nlohmann::ordered_json& value);

// The engine table as the list the scripts learn the engines from, in the table's order: each
// engine's name, family, colour and traits.
nlohmann::ordered_json EnginesJson();

// What the runs' core counters are measured against: the processor's unshared ratio, where it
// is known, and the share below which a reading is of a shared core.
nlohmann::ordered_json GaugeJson();

}  // namespace compare
