#!/usr/bin/env bash
# Builds the unit and whole-program tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (Clang) and runs them. Any sanitizer report fails the run: each one stops its process, and
# every report goes to a log that is printed at the end, so that one from a child process,
# whose exit status a test might not examine, fails the run as well. The check of the generated
# code is not registered in this build, whose programs carry the instrumentation everywhere.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build-test-asan
jobs=$(nproc)
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSEARCHBENCH_WERROR=ON -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build "$dir" -j "$jobs"

logs=$(realpath "$dir")/sanitizer-logs
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:print_stacktrace=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:log_path=$logs/asan"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:log_path=$logs/ubsan"
status=0
ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=$?

if compgen -G "$logs/*" >/dev/null; then
  echo "sanitizer reports:" >&2
  for report in "$logs"/*; do
    echo "== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit "$status"
