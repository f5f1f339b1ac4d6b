#!/usr/bin/env bash
# The agreement table again, with both programs built so that every function starts on a
# 64-byte boundary: a difference that goes away here came from where the linker placed the
# routine's code in each program, not from the way either program measures. About 40 s.
# SEARCHBENCH_CPU=N pins the runs to CPU N, as for compare/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-compare-aligned
cpu_flag=()
[ -n "${SEARCHBENCH_CPU:-}" ] && cpu_flag=(--cpu "$SEARCHBENCH_CPU")

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS=-falign-functions=64 >/dev/null
cmake --build "$build" --target searchbench searchbench-compare >/dev/null
/usr/bin/python3 compare/agreement.py --report "$build/searchbench" \
  --compare "$build/searchbench-compare" --rounds 5 "${cpu_flag[@]}" \
  --out compare/results/agreement_aligned.md -- --benchmark_min_time=0.3 >/dev/null
/usr/bin/python3 compare/readme_tables.py README.md compare/results
