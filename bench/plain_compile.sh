#!/usr/bin/env bash
# The project's routines against a plain -O2 compile of the same algorithms, at four placements
# of their entries (SEARCHBENCH_CODE_SHIFT 0, 16, 32 and 48) and with GCC and Clang; with
# --baseline, also that revision's routines, built and placed as this tree's are, in the same
# processes, and the plain compile is of that revision's sources.
# Builds searchbench-plain-compile once per compiler and placement, runs the builds one after
# another pinned to one CPU, --runs times over, and prints each run's table under a line naming
# the build. It reports; it asserts nothing.
#
#   bench/plain_compile.sh [--cpu N] [--rounds N] [--runs N] [--baseline REV]
#
# Without --cpu it runs on the last processor this shell may use.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cpu=$(taskset -cp $$ | sed 's/.*: //')
cpu=${cpu##*[,-]}
rounds=5
runs=1
baseline=
shifts=(0 16 32 48)

while [[ $# -gt 0 ]]; do
  case $1 in
    --cpu) cpu=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "plain_compile.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done
for count in "$rounds" "$runs"; do
  [[ $count =~ ^[1-9][0-9]*$ ]] || { echo "plain_compile.sh: --rounds and --runs need a positive count" >&2; exit 2; }
done
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

baselineSource=
if [[ -n $baseline ]]; then
  baselineSource=$("$root/bench/baseline_tree.sh" "$baseline" "$root/build-plain-compile")
fi

builds=()
for cxx in g++ clang++; do
  for shift in "${shifts[@]}"; do
    dir=$root/build-plain-compile/$cxx-shift$shift
    CXX=$cxx cmake -S "$root" -B "$dir" "${generator[@]}" -DBUILD_TESTING=OFF \
      -DCMAKE_BUILD_TYPE=Release -DSEARCHBENCH_CODE_SHIFT="$shift" \
      -DSEARCHBENCH_BASELINE_SOURCE="$baselineSource" >/dev/null
    cmake --build "$dir" --target searchbench-plain-compile searchbench-machine -j "$(nproc)" >/dev/null
    builds+=("$dir")
  done
done

"${builds[0]}/searchbench-machine"
for ((run = 1; run <= runs; ++run)); do
  for dir in "${builds[@]}"; do
    echo "run $run, $(basename "$dir"), $rounds rounds on CPU $cpu${baseline:+, baseline $baseline}:"
    taskset -c "$cpu" "$dir/searchbench-plain-compile" "$rounds"
    echo
  done
done
