#!/usr/bin/env bash
# Builds the report program and searchbench-compare, runs the comparison (about two minutes),
# then the report and the plan family alternately for the agreement table, and the reference
# cases after each other routine; draws the pictures and writes the tables into
# compare/results, and puts the tables into README.md.
# SEARCHBENCH_CPU=N pins every run to CPU N; pick one that nothing else uses meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-compare
results=compare/results
python=/usr/bin/python3  # Debian's, with python3-matplotlib
pin=()
cpu_flag=()
if [ -n "${SEARCHBENCH_CPU:-}" ]; then
  pin=(taskset -c "$SEARCHBENCH_CPU")
  cpu_flag=(--cpu "$SEARCHBENCH_CPU")
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target searchbench searchbench-compare searchbench-handover >/dev/null
mkdir -p "$results"

# The machine, for the pictures' titles and the README; Google Benchmark's context takes
# comma-separated pairs, so the values lose their commas.
family=$(sed -n 's/^cpu family\s*: //p' /proc/cpuinfo | head -n 1)
model=$(sed -n 's/^model\s*: //p' /proc/cpuinfo | head -n 1)
name=$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)
processor="$name family $family model $model"
grep -q '^flags.* hypervisor' /proc/cpuinfo && processor="$processor (virtual machine)"
libc="$(getconf GNU_LIBC_VERSION 2>/dev/null || echo 'C library unknown')"
libc_package=$(dpkg-query -W -f='${Version}\n' libc6 2>/dev/null | head -n 1 || true)
[ -n "$libc_package" ] && libc="$libc (Debian $libc_package)"
context="processor=${processor//,/},libc=${libc//,/}"

# Its console output goes to a log; a wrong answer stops it with a message there, shown here.
echo "searchbench-compare: every engine and workload, three repetitions (about 80 s)"
"${pin[@]}" "$build/searchbench-compare" --benchmark_min_time=0.07 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_out="$results/compare.json" \
  --benchmark_out_format=json --benchmark_context="$context" >"$build/compare.log" 2>&1 || {
  tail -n 5 "$build/compare.log" >&2
  exit 1
}
echo "searchbench and the plan family, alternately, five rounds (about 25 s)"
"$python" compare/agreement.py --report "$build/searchbench" --compare "$build/searchbench-compare" \
  --rounds 5 "${cpu_flag[@]}" --out "$results/agreement.md" -- --benchmark_min_time=0.3 >/dev/null
echo "the reference cases after each case of the plan (about 10 s)"
"${pin[@]}" "$build/searchbench-handover" >"$results/handover.md"
"$python" compare/plot.py "$results/compare.json" "$results"
"$python" compare/readme_tables.py README.md "$results"
