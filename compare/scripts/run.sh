#!/usr/bin/env bash
# The whole comparison in one command: builds searchbench-compare and the report program, runs
# every benchmark pinned to one CPU (five repetitions in random order, every repetition kept)
# into a new folder, draws its pictures and tables there, then the report beside the plan
# family (the agreement table) and the reference cases after each other routine. Committed
# results are left as they are unless asked.
#
#   compare/scripts/run.sh                    a new run, into build-compare/runs/<machine>-<time>
#   compare/scripts/run.sh --out DIR          into DIR (new or empty, and no other run's)
#   compare/scripts/run.sh --update-baseline  and then it becomes compare/results/<machine>/,
#                                             and compare/README.md's tables are made from it
#   ... --update-baseline --accept-flagged    even when more than a quarter is flagged, where
#                                             no quieter run can be had; machines.md says how
#                                             many were
#   compare/scripts/run.sh --against FILE     and then beside the baseline FILE, of the same
#                                             processor, through Google Benchmark's compare.py
#   compare/scripts/run.sh --filter REGEX     only the benchmarks --benchmark_filter selects
#                                             (no agreement, no hand-over, no baseline)
#   compare/scripts/run.sh -- FLAG...         the program's own flags, e.g. --text=FILE; such a
#                                             run, like a filtered one, is the user's own
#
# SEARCHBENCH_CPU=N pins the runs to CPU N (default: the last one this process may use); pick
# one that nothing else uses meanwhile. SEARCHBENCH_MIN_TIME (seconds per repetition, default
# 0.02) and SEARCHBENCH_REPETITIONS (default 5) trade time for steadier figures;
# SEARCHBENCH_BUILD names the build folder (default build-compare). A run of which more than a
# quarter of the benchmarks are flagged (noisy, descheduled or on a shared core) is drawn, but
# it replaces no baseline unless --accept-flagged says so.
set -euo pipefail
cd "$(dirname "$0")/../.."

say() { echo "run.sh: $*" >&2; }
# Each stage a line as it begins, counted, with the time the run has taken, where the output is
# a terminal; into a log, only the stages that a log has always had, and a refusal before any
# measuring stays one line.
stage=0 stages=0
started=$SECONDS
begin() {
  stage=$((stage + 1))
  [ -t 1 ] && echo "[$stage/$stages, $((SECONDS - started)) s] $*"
  return 0
}
begin_logged() {
  stage=$((stage + 1))
  if [ -t 1 ]; then
    echo "[$stage/$stages, $((SECONDS - started)) s] $*"
  else
    echo "$*"
  fi
}
usage() {
  say "usage: compare/scripts/run.sh [--out DIR] [--update-baseline [--accept-flagged]] [--against FILE] [--filter REGEX] [-- FLAG...]"
  exit 2
}
out="" against="" filter="" update=0 accept=0
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --)
      shift
      extra=("$@")
      break
      ;;
    --out | --against | --filter)
      [ $# -ge 2 ] || usage
      declare "${1#--}=$2"
      shift 2
      ;;
    --out=* | --against=* | --filter=*)
      option=${1%%=*}
      declare "${option#--}=${1#*=}"
      shift
      ;;
    --update-baseline)
      update=1
      shift
      ;;
    --accept-flagged)
      accept=1
      shift
      ;;
    -h | --help)
      sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
      exit 0
      ;;
    *) usage ;;
  esac
done
if [ "$accept" -eq 1 ] && [ "$update" -eq 0 ]; then
  say "--accept-flagged goes with --update-baseline: it lets a flagged run become the baseline"
  exit 2
fi
if [ -n "$against" ] && [ ! -f "$against" ]; then
  say "$against: no such file (the baseline to set the run beside)"
  exit 1
fi
# A run of some benchmarks, or of the user's text, is no baseline and has no plan to agree with.
partial=0
[ -n "$filter" ] || [ ${#extra[@]} -gt 0 ] && partial=1
if [ "$update" -eq 1 ] && [ "$partial" -eq 1 ]; then
  say "--update-baseline takes the whole run, not one with --filter or the program's flags"
  exit 2
fi

build=${SEARCHBENCH_BUILD:-build-compare}
results=compare/results

# The folders this run takes for itself: each is locked (flock on the folder) until the run
# ends, so that a second run.sh on the same folder is refused rather than mixing its files into
# this one's. The results folder is made new here (or taken empty), and when the run fails
# before it has measured, the folders it made are removed again.
made=()
hold() { # folder, what it is to the run
  exec {lock}<"$1" || exit 1
  flock -n "$lock" || {
    say "$1 is $2 of another run.sh, which is still running"
    exit 1
  }
}
take_out() {
  local missing=() path=$out
  while [ ! -e "$path" ] && [ ! -L "$path" ]; do
    missing=("$path" "${missing[@]}")
    path=$(dirname "$path")
  done
  for path in "${missing[@]}"; do
    # mkdir alone: of two runs making the folder at once, one makes it.
    mkdir "$path" 2>/dev/null && made=("$path" "${made[@]}")
  done
  [ -d "$out" ] || {
    say "cannot make the folder $out"
    exit 1
  }
  hold "$out" "the results folder"
  if [ -n "$(ls -A "$out")" ]; then
    say "$out is not empty: a run goes to a new folder"
    exit 1
  fi
  out_held=1
}
out_held=0
release() {
  # Only empty folders go: once the run has measured, its results stay whatever fails later.
  if [ "$1" -ne 0 ] && [ "$out_held" -eq 1 ]; then
    for path in "${made[@]}"; do rmdir "$path" 2>/dev/null || break; done
  fi
}
trap 'release $?' EXIT
mkdir -p "$build"
hold "$build" "the build folder (SEARCHBENCH_BUILD names another)"
[ -n "$out" ] && take_out
# The last processor of this process's affinity list, e.g. 11 of "0-3,8-11".
last_cpu=$(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status | tr ',' '\n' | tail -n 1)
cpu=${SEARCHBENCH_CPU:-${last_cpu##*-}}
repetitions=${SEARCHBENCH_REPETITIONS:-5}
min_time=${SEARCHBENCH_MIN_TIME:-0.02}
case "$cpu" in '' | *[!0-9]*)
  say "SEARCHBENCH_CPU must be a processor number, not $(printf %q "${cpu:0:64}")"
  exit 2
  ;;
esac

# An interpreter with matplotlib, and scipy for compare.py: the one on the path, or the
# system's where only it has them.
modules=matplotlib
[ -n "$against" ] && modules+=,scipy
python=""
for candidate in ${PYTHON:-} python3 /usr/bin/python3; do
  if "$candidate" -c "import $modules" 2>/dev/null; then
    python=$candidate
    break
  fi
done
if [ -z "$python" ]; then
  say "no Python 3 with $modules (Debian: python3-matplotlib python3-scipy)"
  exit 1
fi

# Build, name the machine, measure, draw; then the agreement and the hand-over of a whole run,
# and the comparison and the baseline where asked.
stages=4
[ "$partial" -eq 0 ] && stages=$((stages + 2))
[ -n "$against" ] && stages=$((stages + 1))
[ "$update" -eq 1 ] && stages=$((stages + 1))

begin "building in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
targets=(searchbench-compare)
[ "$partial" -eq 0 ] && targets+=(searchbench searchbench-handover)
cmake --build "$build" --target "${targets[@]}" >/dev/null
program=$build/searchbench-compare
[ -x "$program" ] || {
  say "no searchbench-compare was built (Debian: libbenchmark-dev)"
  exit 1
}

# One short benchmark, for the machine's name before the long run, and to refuse a baseline of
# another processor before anybody waits for it.
begin "naming the machine"
probe=$build/probe.json
taskset -c "$cpu" "$program" --benchmark_filter='^Plan/' --benchmark_min_time=0.001 \
  --benchmark_out="$probe" --benchmark_out_format=json >/dev/null 2>"$build/probe.err" || {
  tail -n 3 "$build/probe.err" >&2
  exit 1
}
machine=$("$python" -c 'import json, sys; print(json.load(open(sys.argv[1]))["context"]["machine_id"])' "$probe")
case "$machine" in '' | *[!a-z0-9-]*)
  say "searchbench-compare names this machine '$machine', which is no folder name"
  exit 1
  ;;
esac
if [ -n "$against" ]; then
  "$python" compare/scripts/compare_runs.py --check-only "$against" "$probe"
fi

if [ -z "$out" ]; then
  out=$build/runs/$machine-$(date +%Y%m%d-%H%M%S)
  take_out
fi

begin_logged "searchbench-compare on CPU $cpu ($machine): ${filter:+the benchmarks of $filter, }$repetitions repetitions in random order"
start=$SECONDS
flags=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
  --benchmark_min_time="$min_time" --benchmark_out="$build/run.json" --benchmark_out_format=json)
[ -n "$filter" ] && flags+=(--benchmark_filter="$filter")
flags+=("${extra[@]}")
# The JSON takes its place only once the run has succeeded, so a failed run leaves none. The
# program's output is kept whole in run.log and run.err; its line of progress goes to this
# script's terminal, where there is one.
progress=()
[ -t 2 ] && progress=(env SEARCHBENCH_PROGRESS_FD=3)
taskset -c "$cpu" "${progress[@]}" "$program" "${flags[@]}" 3>&2 >"$build/run.log" 2>"$build/run.err" || {
  status=$?
  tail -n 5 "$build/run.err" >&2
  exit "$status"
}
mv "$build/run.json" "$out/baseline.json"
skipped=$(grep -c ': skipped ' "$build/run.err" || true)
echo "  $((SECONDS - start)) s; $skipped engine-workload pairs skipped; the program's whole output in $build/run.log and run.err"
# The program's answer, which it ends its standard error with.
sed -n '/^Which search for /,$p' "$build/run.err"
if grep -q 'Library was built as DEBUG' "$build/run.log" "$build/run.err"; then
  echo "  Google Benchmark's \"built as DEBUG\" is its own code, not the timed loop: see compare/README.md"
fi

trusted=1
begin "drawing the pictures and tables"
"$python" compare/scripts/plot.py --flag-limit 0.25 "$out/baseline.json" "$out" >/dev/null ||
  case $? in
    3) trusted=0 ;;
    *) exit 1 ;;
  esac

if [ "$partial" -eq 0 ]; then
  begin_logged "the report and the plan family, alternately, five rounds"
  "$python" compare/scripts/agreement.py --report "$build/searchbench" --compare "$program" \
    --rounds 5 --cpu "$cpu" --out "$out/agreement.md" -- --benchmark_min_time=0.3 >/dev/null
  begin_logged "the reference cases after each other routine of the plan"
  taskset -c "$cpu" "$build/searchbench-handover" >"$build/handover.md"
  mv "$build/handover.md" "$out/handover.md"
fi
echo "pictures and tables: $out/ (all of them in $out/report.md)"

if [ -n "$against" ]; then
  begin "beside the baseline $against"
  "$python" compare/scripts/compare_runs.py "$against" "$out/baseline.json" \
    --table "$out/against.txt"
fi

if [ "$update" -eq 1 ]; then
  if [ "$trusted" -eq 0 ] && [ "$accept" -eq 0 ]; then
    echo "more than a quarter of the benchmarks are flagged (see $out/flagged.md): $results/$machine and compare/README.md are left as they were"
    exit 3
  fi
  if [ "$trusted" -eq 0 ]; then
    echo "more than a quarter of the benchmarks are flagged (see $out/flagged.md); the run becomes the baseline as asked, and $results/machines.md says how many"
  fi
  begin "the baseline of $machine"
  # The machine's folder is replaced whole: a new one beside it, then two renames.
  committed=$results/$machine
  rm -rf "$committed.new" "$committed.old"
  mkdir -p "$committed.new"
  cp "$out"/* "$committed.new/"
  rm -f "$committed.new/against.txt"
  [ -d "$committed" ] && mv "$committed" "$committed.old"
  mv "$committed.new" "$committed"
  rm -rf "$committed.old"
  latest=$("$python" compare/scripts/machines.py "$results")
  "$python" compare/scripts/readme_tables.py compare/README.md "$results" "$latest" >/dev/null
  echo "baseline: $committed/; compare/README.md's tables from $latest/"
fi
