#!/usr/bin/env bash
# How much each case's figure depends on where the search routines sit on the 64-byte grid.
# Builds the program with every search routine's entry moved by 0, 16, 32 and 48 bytes
# (SEARCHBENCH_CODE_SHIFT), runs the builds in alternation pinned to one CPU, and prints per
# case the mean ticks per call at each placement and the spread, (max - min) / min.
# It reports; it asserts nothing.
#
#   bench/placement.sh [--compiler g++|clang++]... [--cpu N] [--rounds N]
#                      [--program searchbench|searchbench39] [--no-align] [--results DIR]
#
# Without --compiler it measures g++ and then clang++; without --cpu it runs on the last
# processor this shell may use. --no-align builds without the routines' own alignment, which
# shows what placement alone does to the figures. --results DIR measures both with and without
# the alignment and writes the tables, with the processor named, to DIR/placement.md, which
# bench/README.md shows.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
compilers=()
cpu=()
rounds=5
program=searchbench
aligns=(ON)
results=""
shifts=(0 16 32 48)

while [[ $# -gt 0 ]]; do
  case $1 in
    --compiler) compilers+=("$2"); shift 2 ;;
    --cpu) cpu=(--cpu "$2"); shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --no-align) aligns=(OFF); shift ;;
    --results) results=$2; aligns=(ON OFF); shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "placement.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done
[[ ${#compilers[@]} -gt 0 ]] || compilers=(g++ clang++)
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "placement.sh: --rounds needs a positive count" >&2; exit 2; }
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# Builds one compiler at every shift, with or without the alignment, into the directories it
# lists in dirs.
build_all() {
  local cxx=$1 align=$2 name dir
  name=$(basename "$cxx")
  dirs=()
  for shift in "${shifts[@]}"; do
    dir=$root/build-placement/$name-align$align-shift$shift
    CXX=$cxx cmake -S "$root" -B "$dir" "${generator[@]}" -DBUILD_TESTING=OFF \
      -DCMAKE_BUILD_TYPE=Release -DSEARCHBENCH_ALIGN_CODE=$align \
      -DSEARCHBENCH_CODE_SHIFT="$shift" >/dev/null
    cmake --build "$dir" --target "$program" searchbench-machine -j "$(nproc)" >/dev/null
    dirs+=("$dir")
  done
}

measure() {
  for cxx in "${compilers[@]}"; do
    for align in "${aligns[@]}"; do
      build_all "$cxx" "$align"
      columns=()
      for i in "${!dirs[@]}"; do columns+=("+${shifts[$i]}=${dirs[$i]}/$program"); done
      "$root/bench/side_by_side.sh" "${cpu[@]}" --rounds "$rounds" \
        --title "entry placement, $(basename "$cxx"), alignment $align, $program" "${columns[@]}"
    done
  done
}

if [[ -z $results ]]; then
  measure
  exit 0
fi
mkdir -p "$results"
tables=$(measure)
built=()
for cxx in "${compilers[@]}"; do built+=("$root/build-placement/$(basename "$cxx")-alignON-shift0/$program"); done
machine=$(python3 "$root/bench/readme_figures.py" machine "${built[@]}")
# Written whole or not at all: a failed run leaves the last table as it was.
scratch=$(mktemp "$results/.placement.XXXXXX")
{
  echo "Measured by \`bench/placement.sh\` on $machine, on $(date +%F):" | fold -s -w 100 | sed 's/ $//'
  echo
  echo '```text'
  printf '%s\n' "$tables"
  echo '```'
} >"$scratch"
mv "$scratch" "$results/placement.md"
echo "$results/placement.md"
