#!/usr/bin/env bash
# Instructions per call of each of the project's own routines on the report's calls, counted by
# callgrind (exact and deterministic, unlike a time), and per scanned byte (per examined window
# for Boyer-Moore), for a GCC and a Clang build side by side.
#
#   bench/instructions.sh [SOURCE_DIR]
#
# SOURCE_DIR (default: this repository) is the tree whose routines are counted, so that an
# older checkout can be counted against this one. Its libraries are built in
# build-instructions-<compiler>[-<tag>] with the default Release flags; the driver,
# bench/instruction_calls.cpp, is this repository's. CALLS (default 1000) calls are made per
# case and only the routine's own instructions are counted (callgrind's toggle on the routine,
# which calls nothing). COMPILERS (default "g++ clang++") and TAG (a suffix for the build
# directories) may be set in the environment.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source=$(realpath "${1:-$root}")
calls=${CALLS:-1000}
read -r -a compilers <<<"${COMPILERS:-g++ clang++}"
tag=${TAG:+-$TAG}
jobs=${JOBS:-$(nproc)}

command -v valgrind >/dev/null || { echo "valgrind is missing (apt-get install valgrind)" >&2; exit 1; }

declare -A perCall perUnit
names=()
for cxx in "${compilers[@]}"; do
  build=$root/build-instructions-$(basename "$cxx")$tag
  CXX=$cxx cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    >/dev/null
  cmake --build "$build" -j "$jobs" --target sb_search sb_corpus sb_util sb_platform >/dev/null
  libraries=()
  for library in driver/libsb_corpus.a search/libsb_search.a util/libsb_util.a \
    platform/libsb_platform.a; do
    libraries+=("$build/$library")
  done
  driver=$build/instruction_calls
  "$cxx" -O2 -std=c++20 -I"$source" "$root/bench/instruction_calls.cpp" "${libraries[@]}" \
    -o "$driver"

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
  done < <("$driver")
done

{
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
