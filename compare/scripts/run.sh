#!/usr/bin/env bash
# Makes the whole comparison in one command: builds searchbench-compare and the report
# program, runs every benchmark pinned to one CPU (five repetitions in random order, every
# repetition kept), draws the pictures and tables into compare/results and puts the tables
# into compare/README.md; then the report beside the plan family for the agreement table, and
# the reference cases after each other routine.
#
#   compare/scripts/run.sh               the README's run: writes compare/results/baseline.json
#   compare/scripts/run.sh --json FILE   only measures, into FILE, e.g. to set beside the baseline
#                                with Google Benchmark's compare.py
#
# SEARCHBENCH_CPU=N pins the runs to CPU N (default: the last one this process may use); pick
# one that nothing else uses meanwhile. SEARCHBENCH_MIN_TIME (seconds per repetition, default
# 0.02) and SEARCHBENCH_REPETITIONS (default 5) trade time for steadier figures.
set -euo pipefail
cd "$(dirname "$0")/../.."

usage() {
  echo "usage: compare/scripts/run.sh [--json FILE]" >&2
  exit 2
}
json=""
while [ $# -gt 0 ]; do
  case "$1" in
    --json)
      [ $# -ge 2 ] || usage
      json=$2
      shift 2
      ;;
    --json=*)
      json=${1#--json=}
      shift
      ;;
    -h | --help)
      sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
      exit 0
      ;;
    *) usage ;;
  esac
done

build=build-compare
results=compare/results
# The last processor of this process's affinity list, e.g. 11 of "0-3,8-11".
last_cpu=$(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status | tr ',' '\n' | tail -n 1)
cpu=${SEARCHBENCH_CPU:-${last_cpu##*-}}
repetitions=${SEARCHBENCH_REPETITIONS:-5}
min_time=${SEARCHBENCH_MIN_TIME:-0.02}
case "$cpu" in '' | *[!0-9]*)
  echo "run.sh: SEARCHBENCH_CPU must be a processor number, not '$cpu'" >&2
  exit 2
  ;;
esac

# An interpreter with matplotlib: the one on the path, or the system's where only it has it.
python=python3
for candidate in ${PYTHON:-} python3 /usr/bin/python3; do
  if "$candidate" -c 'import matplotlib' 2>/dev/null; then
    python=$candidate
    break
  fi
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
targets=(searchbench-compare)
[ -z "$json" ] && targets+=(searchbench searchbench-handover)
cmake --build "$build" --target "${targets[@]}" >/dev/null
[ -x "$build/searchbench-compare" ] || {
  echo "run.sh: no searchbench-compare was built (Debian: libbenchmark-dev)" >&2
  exit 1
}

# The JSON goes to the build folder first and takes its place only when the run succeeded,
# so a failed run leaves the previous one whole.
out=${json:-$results/baseline.json}
mkdir -p "$(dirname "$out")"
echo "searchbench-compare on CPU $cpu: every benchmark, $repetitions repetitions in random order"
start=$SECONDS
taskset -c "$cpu" "$build/searchbench-compare" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_min_time="$min_time" \
  --benchmark_out="$build/compare.json" --benchmark_out_format=json \
  >"$build/compare.log" 2>"$build/compare.err" || {
  status=$?
  tail -n 5 "$build/compare.err" >&2
  exit "$status"
}
mv "$build/compare.json" "$out"
skipped=$(grep -c ': skipped ' "$build/compare.err" || true)
echo "  $((SECONDS - start)) s; $skipped engine-workload pairs skipped," \
  "listed in $build/compare.err"
if [ -n "$json" ]; then
  echo "$out"
  exit 0
fi

"$python" compare/scripts/plot.py "$out" "$results" >/dev/null
echo "the report and the plan family, alternately, five rounds"
"$python" compare/scripts/agreement.py --report "$build/searchbench" \
  --compare "$build/searchbench-compare" --rounds 5 --cpu "$cpu" --out "$results/agreement.md" \
  -- --benchmark_min_time=0.3 >/dev/null
echo "the reference cases after each other routine of the plan"
taskset -c "$cpu" "$build/searchbench-handover" >"$build/handover.md"
mv "$build/handover.md" "$results/handover.md"
"$python" compare/scripts/readme_tables.py compare/README.md "$results"
