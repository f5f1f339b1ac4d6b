#!/usr/bin/env bash
# The vector search against the memchr roofline, its AVX2 path against its AVX-512 one, and,
# with --baseline, against another version of it, with GCC and Clang, at two placements of its
# code: the library's entries moved by 0 and 32 bytes (SEARCHBENCH_CODE_SHIFT). Builds
# searchbench-vector-bench four times, runs the builds one after another pinned to one CPU,
# keeps each table in the output folder, and prints the ratios side by side, under a line that
# names the processor. It reports; it asserts nothing.
#
#   bench/vector_search.sh CORPUS_DIRECTORY [--cpu N] [--rounds N] [--out DIR] [--baseline REV]
#                          [--engines LIST] [--part TEXT]
#
# --baseline REV times the vector search of that revision of this repository in the same
# processes; --engines takes the bench's list of engines to time (memmem always), and the
# fastest of those that are not the vector search is the one it is set against; --part keeps
# the workloads whose names contain TEXT.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
corpora=
cpu=$(($(nproc) - 1))
rounds=5
out=$root/build-vector-bench/results
baseline=
engines="vector,vector avx2,vector avx512,baseline,VectorSearcher,baseline searcher"
part=
jobs=${JOBS:-6}

while [[ $# -gt 0 ]]; do
  case $1 in
    --cpu) cpu=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --engines) engines=$2; shift 2 ;;
    --part) part=$2; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "vector_search.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
    *) corpora=$1; shift ;;
  esac
done
[[ -n $corpora && -d $corpora ]] || { echo "vector_search.sh: give the corpus directory" >&2; exit 2; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "vector_search.sh: --rounds needs a positive count" >&2; exit 2; }
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
mkdir -p "$out"

baselineSource=
if [[ -n $baseline ]]; then
  baselineSource=$("$root/bench/baseline_tree.sh" "$baseline" "$root/build-vector-bench")
fi

runs=()
for cxx in g++ clang++; do
  for shift in 0 32; do
    name=$cxx-shift$shift
    dir=$root/build-vector-bench/$name
    CXX=$cxx cmake -S "$root" -B "$dir" "${generator[@]}" -DBUILD_TESTING=OFF \
      -DCMAKE_BUILD_TYPE=Release -DSEARCHBENCH_CODE_SHIFT="$shift" \
      -DSEARCHBENCH_BASELINE_SOURCE="$baselineSource" >/dev/null
    cmake --build "$dir" --target searchbench-vector-bench -j "$jobs" >/dev/null
    runs+=("$name")
  done
done
for name in "${runs[@]}"; do
  echo "running $name on CPU $cpu" >&2
  taskset -c "$cpu" "$root/build-vector-bench/$name/searchbench-vector-bench" "$corpora" \
    "$rounds" "$engines" "$part" >"$out/$name.md"
done

named=
[[ -n $baseline ]] && named="The baseline: $(git -C "$root" log -1 --format='%h, "%s"' "$baseline")."
/usr/bin/python3 - "$out" "$named" "${runs[@]}" <<'PYTHON'
import sys
out, named, runs = sys.argv[1], sys.argv[2], sys.argv[3:]
tables, machine = {}, ""
for run in runs:
    with open(f"{out}/{run}.md") as table:
        lines = table.read().splitlines()
    machine = machine or lines[0]
    rows = [line.strip().strip("|").split("|") for line in lines if line.startswith("|")]
    header = [cell.strip() for cell in rows[0]]
    tables[run] = {row[0].strip(): dict(zip(header, (c.strip() for c in row))) for row in rows[2:]}
print(machine)
print()
if named:
    print(named)
    print()
print("Each cell: vector ÷ memchr roofline, AVX-512 path ÷ AVX2 path, vector ÷ baseline, vector ÷ "
      "the fastest other engine timed, searcher ÷ baseline's searcher (rates, above 1 the first "
      "faster).")
print()
print("| workload | " + " | ".join(runs) + " |")
print("|---|" + "---|" * len(runs))
for name in tables[runs[0]]:
    cells = []
    for run in runs:
        row = tables[run].get(name, {})
        cells.append(", ".join(row.get(k, "-") for k in
                               ("vector / roofline", "avx512 / avx2", "vector / baseline",
                                "vector / fastest other", "searcher / baseline searcher")))
    print(f"| {name} | " + " | ".join(cells) + " |")
PYTHON
