// The report's ten calls as benchmarks: the plan is compiled into the program alone, with the
// long pattern of the report it mirrors.
#pragma once

namespace compare {

// Plan/<case> times each call as the report does, with what the cases before it leave;
// PlanWarm/<case> warms it until steady first: what a case costs on its own.
void AddPlanBenchmarks();

}  // namespace compare
