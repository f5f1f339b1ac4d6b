#!/usr/bin/env bash
# Builds searchbench-compare with warnings as errors and runs compare/scripts/run.sh on a short
# subset of it, each benchmark timed for a moment: the plan and the worst cases; every engine on
# a few 256-byte texts, of a corpus and of a few byte values, kept and at a page's end; every
# engine on every corpus at 1 MiB with a 16-byte needle, and on english's early and dense ones,
# beside the scans that bound them. That goes through the answer check of every benchmark it
# runs, the skips, the program's roofline verdicts and the plot script, which must draw the
# pictures and write the tables of every family present. Then run.sh sets a second run beside the first, and must
# refuse a baseline of another processor in one line, and a folder another run holds; a run that
# fails before it measures leaves no folder; no committed result may change. No time is
# asserted.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build-test-compare
out=$dir/compare-ci
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

CXX=g++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSEARCHBENCH_WERROR=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target searchbench-compare

status=0
fail() {
  echo "compare: $*" >&2
  status=1
}
committed() { find compare/results compare/README.md -type f -print0 | sort -z | xargs -0 sha256sum; }
before=$(committed)

rm -rf "$out"
subset='^(Plan|PlanWarm|Worst)/|^Corpus/[^/]+/(english|chinese)/first/rare:16/text:256/'
subset+='|^Corpus/[^/]+/(english|zero_runs)/first/absent:16/text:256(/page_end)?/'
subset+='|^Corpus/[^/]+/[^/]+/[^/]+/(rare|common|absent|many):16/text:1048576/'
subset+='|^Corpus/[^/]+/english/[^/]+/(start|early|dense):16/text:1048576/'
subset+='|^Roofline/[^/]+/[^/]+/text:(256|1048576)/'
# A first match some KiB into a text is read from a nearer cache, and is held to the scans of
# texts about that long: english has them at every length.
subset+='|^Roofline/[^/]+/english/'
export SEARCHBENCH_BUILD=$dir SEARCHBENCH_MIN_TIME=0.001 SEARCHBENCH_REPETITIONS=3
compare/scripts/run.sh --filter "$subset" --out "$out/run" >"$out.log" 2>&1 || {
  # More than a quarter flagged draws the run all the same: a moment's timing is noisy.
  grep -q 'benchmarks flagged, more than 25%' "$out.log" || {
    cat "$out.log" >&2
    exit 1
  }
}
run=$out/run
grep -qF "pictures and tables: $run/" "$out.log" || fail "run.sh did not say where its results went"

has_family() { grep -q "\"run_name\": \"$1/" "$run/baseline.json"; }
expect_png() {
  for picture in "$@"; do
    [ "$(head -c 8 "$run/$picture" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = \
      89504e470d0a1a0a ] || fail "$picture is missing or not a PNG picture"
    grep -qF "]($picture)" "$run/report.md" || fail "report.md does not show $picture"
  done
}
expect_table() { # file, then a line it must hold
  grep -qF -- "$2" "$run/$1" 2>/dev/null || fail "$1 has no line '$2'"
}

expect_table report.md "# searchbench-compare results"
expect_table benchmarks.csv "benchmark,family,engine"
if has_family Corpus; then
  expect_png corpora.png summary.png
  mapfile -t heatmaps < <(cd "$run" && ls heatmap_*.png 2>/dev/null)
  [ ${#heatmaps[@]} -gt 0 ] || fail "no heatmap was drawn"
  expect_png "${heatmaps[@]}"
  expect_table headline.md "| engine |"
  expect_table summary.md "| engine |"
fi
if has_family Worst; then
  expect_png worst.png
  expect_table worst.md "| engine |"
fi
has_family Plan && expect_table plan.md "| finstr |"

# A second, smaller run beside the first: the summary on the console, the table in a file.
compare/scripts/run.sh --filter '^(Plan|Worst)/' --out "$out/again" --against "$run/baseline.json" \
  >"$out/against.log" 2>&1 || {
  cat "$out/against.log" >&2
  fail "run.sh --against its own machine's run failed"
}
grep -q '^Geometric mean of new median time' "$out/against.log" || fail "no summary of the comparison"
[ -s "$out/again/against.txt" ] || fail "no against.txt beside the second run"
grep -q $'\x1b' "$out/again/against.txt" && fail "against.txt holds colour codes"

# The same run, said to be of another processor, is refused in one line before any run.
sed 's/"machine_id": "[^"]*"/"machine_id": "other-family1-sse2"/' "$run/baseline.json" >"$out/other.json"
if compare/scripts/run.sh --filter '^Plan/' --out "$out/refused" --against "$out/other.json" \
  >"$out/refused.log" 2>&1; then
  fail "run.sh --against a baseline of another processor succeeded"
fi
if [ "$(wc -l <"$out/refused.log")" -ne 1 ] || ! grep -q 'another processor' "$out/refused.log"; then
  fail "the refusal of another processor's baseline is not one line: $(cat "$out/refused.log")"
fi
[ -e "$out/refused" ] && fail "run.sh measured before it refused another processor's baseline"

# A run that fails before it measures leaves no folder behind, its parent made for it neither.
fails_leaving_nothing() { # the environment and arguments of a run.sh that must fail
  if env "$@" --out "$out/failed/run" >"$out/failed.log" 2>&1; then
    fail "run.sh ($*) succeeded"
  fi
  if [ -e "$out/failed" ]; then
    fail "run.sh ($*) left $(find "$out/failed" | xargs)"
  fi
}
fails_leaving_nothing SEARCHBENCH_REPETITIONS=x compare/scripts/run.sh --filter '^Plan/'
fails_leaving_nothing compare/scripts/run.sh --filter '^NoSuchFamily/'

# A results folder or a build folder that another run.sh holds (flock on the folder, as this
# script holds it here) is refused in one line before anything runs, and is left as it was.
mkdir -p "$out/held"
for held in "$out/held" "$dir"; do
  exec {lock}<"$held"
  flock -n "$lock" || fail "could not lock $held"
  if compare/scripts/run.sh --filter '^Plan/' --out "$out/held" >"$out/held.log" 2>&1 ||
    [ "$(wc -l <"$out/held.log")" -ne 1 ] || ! grep -q 'of another run.sh' "$out/held.log"; then
    fail "run.sh on $held, which another run holds, was not refused in one line: $(cat "$out/held.log")"
  fi
  exec {lock}<&-
done
[ -z "$(ls -A "$out/held")" ] || fail "a refused run.sh wrote into the folder another run holds"

# Letting a flagged run become the baseline means nothing without --update-baseline: refused.
if compare/scripts/run.sh --accept-flagged >"$out/accept.log" 2>&1 ||
  [ "$(wc -l <"$out/accept.log")" -ne 1 ]; then
  fail "run.sh --accept-flagged alone was not refused in one line: $(cat "$out/accept.log")"
fi

[ "$(committed)" = "$before" ] || fail "a run without --update-baseline changed compare/results or compare/README.md"
runs=$(grep -c '"run_type": "iteration"' "$run/baseline.json")
[ "$status" -eq 0 ] && echo "compare: $runs runs, the pictures and tables written, --against" \
  "its own machine's run and refused another's"
exit "$status"
