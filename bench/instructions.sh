#!/usr/bin/env bash
# Instructions per call of each of the project's own routines on the report's calls, counted by
# callgrind (exact and deterministic, unlike a time), and per scanned byte (per examined window
# for Boyer-Moore), for a GCC and a Clang build side by side.
#
#   bench/instructions.sh [--results DIR] [BUILD_DIR]
#
# --results DIR writes the table, with the compilers and the processor named, to
# DIR/instructions.md, which bench/README.md shows.
#
# BUILD_DIR (default: build-instructions in this repository) gets one Release build of this
# tree per compiler, BUILD_DIR/<compiler>, in which the script builds the counter,
# searchbench-instruction-calls. To count another checkout, run its own script. CALLS (default
# 1000) calls are made per case and only the routine's own instructions are counted
# (callgrind's toggle on the routine, which calls nothing). COMPILERS (default "g++ clang++")
# and JOBS (default: every processor) may be set in the environment.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
results=""
if [[ ${1:-} == --results ]]; then
  [[ $# -ge 2 ]] || { echo "instructions.sh: --results needs a folder" >&2; exit 2; }
  results=$2
  shift 2
fi
base=$(realpath -m "${1:-$root/build-instructions}")
calls=${CALLS:-1000}
[[ $calls =~ ^[1-9][0-9]*$ ]] || { echo "instructions.sh: CALLS needs a positive count" >&2; exit 2; }
read -r -a compilers <<<"${COMPILERS:-g++ clang++}"
jobs=${JOBS:-$(nproc)}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

command -v valgrind >/dev/null || { echo "valgrind is missing (apt-get install valgrind)" >&2; exit 1; }

declare -A perCall perUnit
names=()
for cxx in "${compilers[@]}"; do
  build=$base/$(basename "$cxx")
  CXX=$cxx cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target searchbench-instruction-calls searchbench-machine >/dev/null
  driver=$build/searchbench-instruction-calls
  # The listing fails where a model of what a call scans disagrees with the call.
  listing=$("$driver")

  names=()
  while IFS=$'\t' read -r name routine units unit; do
    names+=("$name")
    out=$build/callgrind.out
    valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
      --toggle-collect="$routine(*" "$driver" "$name" "$calls" 2>/dev/null
    total=$(awk '/^(summary|totals):/ { print $2; exit }' "$out")
    perCall[$cxx,$name]=$(awk -v t="$total" -v c="$calls" 'BEGIN { printf "%.0f", t / c }')
    perUnit[$cxx,$name]=$(awk -v t="$total" -v c="$calls" -v u="$units" \
      'BEGIN { printf "%.2f", t / c / u }')
    perUnit[unit,$name]="$units ${unit}s"
  done <<<"$listing"
done

table() {
  printf "| case | scanned |"
  for cxx in "${compilers[@]}"; do printf " %s per call | %s per unit |" "$cxx" "$cxx"; done
  printf "\n|---|---|"
  for _ in "${compilers[@]}"; do printf -- "---:|---:|"; done
  printf "\n"
  for name in "${names[@]}"; do
    printf "| %s | %s |" "$name" "${perUnit[unit,$name]}"
    for cxx in "${compilers[@]}"; do printf " %s | %s |" "${perCall[$cxx,$name]}" "${perUnit[$cxx,$name]}"; done
    printf "\n"
  done
}

if [[ -z $results ]]; then
  table
  exit 0
fi
built=()
for cxx in "${compilers[@]}"; do built+=("$base/$(basename "$cxx")/searchbench-instruction-calls"); done
machine=$(python3 "$root/bench/readme_figures.py" machine "${built[@]}")
mkdir -p "$results"
# Written whole or not at all: a failed run leaves the last table as it was.
scratch=$(mktemp "$results/.instructions.XXXXXX")
{
  echo "Counted by \`bench/instructions.sh\` ($calls calls a case) on $machine, on $(date +%F):" |
    fold -s -w 100 | sed 's/ $//'
  echo
  table
} >"$scratch"
mv "$scratch" "$results/instructions.md"
echo "$results/instructions.md"
