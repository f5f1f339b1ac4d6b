#!/usr/bin/env bash
# Builds searchbench-compare with warnings as errors and runs a short subset of it: every
# engine on the plan and on every worst case, each timed for a moment, and every engine on every
# corpus with a 16-byte pattern, beside the scans that bound it. That goes through the answer
# check of every benchmark, the skips and the roofline rule, and writes JSON, from which the plot
# script must make its pictures and tables; it refuses counters that disagree with each other.
# No time is asserted.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build-test-compare
out=$dir/compare-ci

CXX=g++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSEARCHBENCH_WERROR=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target searchbench-compare

rm -rf "$out"
mkdir -p "$out"
"$dir/searchbench-compare" --benchmark_filter='^(Plan/|Worst/)' \
  --benchmark_min_time=0.001 --benchmark_out="$out/compare.json" --benchmark_out_format=json \
  >"$out/console.txt" 2>"$out/stderr.txt" || {
  cat "$out/stderr.txt" >&2
  exit 1
}
"$dir/searchbench-compare" \
  --benchmark_filter='^(Corpus/[^/]+/[^/]+/[^/]+/[^/]+:16/text:1048576/|Roofline/[^/]+/[^/]+/text:1048576/)' \
  --benchmark_min_time=0.001 --benchmark_out="$out/corpus.json" --benchmark_out_format=json \
  >"$out/corpus-console.txt" 2>"$out/corpus-stderr.txt" || {
  grep '^searchbench-compare: ' "$out/corpus-stderr.txt" | grep -v ': skipped ' >&2
  exit 1
}
/usr/bin/python3 compare/plot.py "$out/compare.json" "$out" >/dev/null

status=0
for picture in worst_cases; do
  if [ "$(head -c 8 "$out/$picture.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != \
    89504e470d0a1a0a ]; then
    echo "compare: $picture.png is missing or not a PNG picture" >&2
    status=1
  fi
done
# One row per worst case.
for family_and_rows in Worst:7; do
  rows=$(grep -c "^| ${family_and_rows%:*}/" "$out/ratios_to_memmem.md" || true)
  if [ "$rows" != "${family_and_rows#*:}" ]; then
    echo "compare: ratios_to_memmem.md has $rows ${family_and_rows%:*} rows, not ${family_and_rows#*:}" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "compare: $(grep -c '"run_type"' "$out/compare.json") benchmarks, pictures and tables written;" \
  "$(grep -c '"run_type"' "$out/corpus.json") on the corpora checked and timed"
exit "$status"
