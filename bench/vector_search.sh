#!/usr/bin/env bash
# The vector search against the other engines and the memchr roofline, with GCC and Clang, at
# two placements of its code: the library's entries moved by 0 and 32 bytes
# (SEARCHBENCH_CODE_SHIFT). Builds searchbench-vector-bench four times, runs the builds one
# after another pinned to one CPU, keeps each table in the output folder, and prints the
# vector search's ratios to memmem and to the roofline side by side. It reports; it asserts
# nothing.
#
#   bench/vector_search.sh CORPUS_DIRECTORY [--cpu N] [--rounds N] [--out DIR]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
corpora=
cpu=$(($(nproc) - 1))
rounds=5
out=$root/build-vector-bench/results

while [[ $# -gt 0 ]]; do
  case $1 in
    --cpu) cpu=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "vector_search.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
    *) corpora=$1; shift ;;
  esac
done
[[ -n $corpora && -d $corpora ]] || { echo "vector_search.sh: give the corpus directory" >&2; exit 2; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "vector_search.sh: --rounds needs a positive count" >&2; exit 2; }
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
mkdir -p "$out"

runs=()
for cxx in g++ clang++; do
  for shift in 0 32; do
    name=$cxx-shift$shift
    dir=$root/build-vector-bench/$name
    CXX=$cxx cmake -S "$root" -B "$dir" "${generator[@]}" -DBUILD_TESTING=OFF \
      -DCMAKE_BUILD_TYPE=Release -DSEARCHBENCH_CODE_SHIFT="$shift" >/dev/null
    cmake --build "$dir" --target searchbench-vector-bench -j "$(nproc)" >/dev/null
    runs+=("$name")
  done
done
for name in "${runs[@]}"; do
  echo "running $name on CPU $cpu" >&2
  taskset -c "$cpu" "$root/build-vector-bench/$name/searchbench-vector-bench" "$corpora" \
    "$rounds" >"$out/$name.md"
done

/usr/bin/python3 - "$out" "${runs[@]}" <<'EOF'
import sys
out, runs = sys.argv[1], sys.argv[2:]
tables = {}
for run in runs:
    with open(f"{out}/{run}.md") as table:
        rows = [line.strip().strip("|").split("|") for line in table if line.startswith("|")]
    header = [cell.strip() for cell in rows[0]]
    tables[run] = {row[0].strip(): dict(zip(header, (c.strip() for c in row))) for row in rows[2:]}
names = list(tables[runs[0]])
print("| workload | " + " | ".join(f"{r}: ÷memmem, ÷roofline" for r in runs) + " |")
print("|---|" + "---|" * len(runs))
for name in names:
    cells = []
    for run in runs:
        row = tables[run].get(name, {})
        cells.append(f"{row.get('vector / memmem', '-')}, {row.get('vector / roofline', '-')}")
    print(f"| {name} | " + " | ".join(cells) + " |")
EOF
