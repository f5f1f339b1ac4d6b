#!/usr/bin/env bash
# Builds and runs every test: GCC and Clang builds with warnings as errors, the sanitizer
# build, the fuzzers for a bounded time, a short comparison, the 32-bit Windows build under
# wine, and last the READMEs' commands in a fresh Debian root (as root only). Installs what a
# fresh machine lacks when it runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

tests/ci/install.sh

for compiler in g++ clang++; do
  dir=build-test-${compiler%++}
  echo "== $compiler"
  CXX=$compiler cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSEARCHBENCH_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done

for stage in sanitize fuzz compare windows fresh; do
  if [ -x "tests/ci/$stage.sh" ]; then
    echo "== $stage"
    "tests/ci/$stage.sh"
  fi
done
echo "== all tests passed"
