#!/usr/bin/env bash
# How much each case's figure depends on where the search routines sit on the 64-byte grid.
# Builds the program with every search routine's entry moved by 0, 16, 32 and 48 bytes
# (SEARCHBENCH_CODE_SHIFT), runs the builds in alternation pinned to one CPU, and prints per
# case the mean ticks per call at each placement and the spread, (max - min) / min.
# It reports; it asserts nothing.
#
#   bench/placement.sh [--compiler g++|clang++]... [--cpu N] [--rounds N]
#                      [--program searchbench|searchbench39] [--no-align]
#
# Without --compiler it measures g++ and then clang++; without --cpu it runs on the last
# processor this shell may use. --no-align builds without the routines' own alignment, which
# shows what placement alone does to the figures.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
compilers=()
cpu=()
rounds=5
program=searchbench
align=ON
shifts=(0 16 32 48)

while [[ $# -gt 0 ]]; do
  case $1 in
    --compiler) compilers+=("$2"); shift 2 ;;
    --cpu) cpu=(--cpu "$2"); shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --no-align) align=OFF; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "placement.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done
[[ ${#compilers[@]} -gt 0 ]] || compilers=(g++ clang++)
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "placement.sh: --rounds needs a positive count" >&2; exit 2; }
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# Builds one compiler at every shift, into the directories it lists in dirs.
build_all() {
  local cxx=$1 name dir
  name=$(basename "$cxx")
  dirs=()
  for shift in "${shifts[@]}"; do
    dir=$root/build-placement/$name-align$align-shift$shift
    CXX=$cxx cmake -S "$root" -B "$dir" "${generator[@]}" -DBUILD_TESTING=OFF \
      -DCMAKE_BUILD_TYPE=Release -DSEARCHBENCH_ALIGN_CODE=$align \
      -DSEARCHBENCH_CODE_SHIFT="$shift" >/dev/null
    cmake --build "$dir" --target "$program" -j "$(nproc)" >/dev/null
    dirs+=("$dir")
  done
}

for cxx in "${compilers[@]}"; do
  build_all "$cxx"
  columns=()
  for i in "${!dirs[@]}"; do columns+=("+${shifts[$i]}=${dirs[$i]}/$program"); done
  "$root/bench/side_by_side.sh" "${cpu[@]}" --rounds "$rounds" \
    --title "entry placement, $(basename "$cxx"), alignment $align, $program" "${columns[@]}"
done
