#!/usr/bin/env bash
# Builds searchbench-compare with warnings as errors and runs a short subset of it, each
# benchmark timed for a moment: the plan and the worst cases; every engine on the 256-byte
# texts; and every engine on every corpus at 1 MiB with a 16-byte needle, beside the scans
# that bound it. That goes through the answer check of every benchmark it runs, the skips and
# the program's roofline rule, and writes JSON, from which the plot script must draw the
# pictures and write the tables of every family present; it refuses a figure above the
# roofline and counters that disagree. No time is asserted.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build-test-compare
out=$dir/compare-ci
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

python=python3
for candidate in ${PYTHON:-} python3 /usr/bin/python3; do
  if "$candidate" -c 'import matplotlib' 2>/dev/null; then
    python=$candidate
    break
  fi
done

CXX=g++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSEARCHBENCH_WERROR=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target searchbench-compare

rm -rf "$out"
mkdir -p "$out"
subset='^(Plan|PlanWarm|Worst)/|/text:256(/|$)'
subset+='|^Corpus/[^/]+/[^/]+/[^/]+/[^/]+:16/text:1048576/|^Roofline/[^/]+/[^/]+/text:1048576/'
# A first match some KiB into a text is read from a nearer cache, and is held to the scans of
# texts about that long: english has them at every length.
subset+='|^Roofline/[^/]+/english/'
"$dir/searchbench-compare" --benchmark_filter="$subset" \
  --benchmark_min_time=0.001 --benchmark_repetitions=3 --benchmark_out="$out/compare.json" \
  --benchmark_out_format=json >"$out/console.txt" 2>"$out/stderr.txt" || {
  cat "$out/stderr.txt" >&2
  exit 1
}
"$python" compare/scripts/plot.py "$out/compare.json" "$out" >"$out/written.txt"

status=0
fail() {
  echo "compare: $*" >&2
  status=1
}
has_family() { grep -q "\"run_name\": \"$1/" "$out/compare.json"; }
expect_png() {
  for picture in "$@"; do
    [ "$(head -c 8 "$out/$picture" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = \
      89504e470d0a1a0a ] || fail "$picture is missing or not a PNG picture"
    grep -qF "]($picture)" "$out/report.md" || fail "report.md does not show $picture"
  done
}
expect_table() { # file, then a line it must hold
  grep -qF -- "$2" "$out/$1" 2>/dev/null || fail "$1 has no line '$2'"
}

expect_table report.md "# searchbench-compare results"
expect_table benchmarks.csv "benchmark,family,engine"
if has_family Corpus; then
  expect_png corpora.png summary.png
  ls "$out"/heatmap_*.png >/dev/null 2>&1 || fail "no heatmap was drawn"
  expect_png $(cd "$out" && ls heatmap_*.png 2>/dev/null)
  expect_table headline.md "| engine |"
  expect_table summary.md "| engine |"
fi
if has_family Worst; then
  expect_png worst.png
  expect_table worst.md "| engine |"
fi
has_family Plan && expect_table plan.md "| finstr |"
runs=$(grep -c '"run_type": "iteration"' "$out/compare.json")
[ "$status" -eq 0 ] && echo "compare: $runs runs, $(grep -c '\.png$' "$out/written.txt")" \
  "pictures and the tables written"
exit "$status"
