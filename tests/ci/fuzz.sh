#!/usr/bin/env bash
# Builds the libFuzzer targets (Clang, with the address and undefined-behaviour sanitizers)
# and runs each for a bounded time from its committed seed corpus. Any finding, a crash, a
# sanitizer report, a disagreement with the reference or a hang, fails the run; its input is
# kept under build-test-fuzz/findings. FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build-test-fuzz
seconds=${FUZZ_SECONDS:-20}
targets=(finstr_fuzz instringl_fuzz instrci_fuzz boyer_moore_fuzz string_length_byte_fuzz
  string_length_word_fuzz sse2_search_fuzz vector_search_fuzz two_way_fuzz)

CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSEARCHBENCH_WERROR=ON -DSEARCHBENCH_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

findings=$(realpath "$dir")/findings
mkdir -p "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in "${targets[@]}"; do
  # The fuzzer adds what it finds interesting to its corpus: a copy keeps the committed one small.
  mkdir -p "$scratch/$target"
  cp tests/fuzz/corpus/"$target"/* "$scratch/$target"/
  log=$scratch/$target.log
  if "$dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
    "$scratch/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log")
    echo "$target: ${runs:-?} inputs, no finding"
  else
    echo "$target: FINDING" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit "$status"
