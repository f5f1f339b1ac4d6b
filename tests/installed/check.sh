#!/usr/bin/env bash
# Installs a build into a folder of its own, as a user does, and checks what the user gets: the
# programs run; searchbench-compare, where the build has it, reads the corpora installed beside
# it; and a program of the test's own finds the vector search with CMake and with pkg-config,
# links it and finds a match. The installed tree is moved first: where it goes is settled when
# it is installed, not when the build was configured. The program is built with the build's
# compiler and flags, which a sanitizer build's library needs. Exits 77 without pkg-config.
#
#   tests/installed/check.sh BUILD CXX [CXXFLAGS]
set -euo pipefail
build=$1 cxx=$2 flags=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
command -v pkg-config >/dev/null || {
  echo "installed tree: not checked: no pkg-config (Debian: pkgconf)"
  exit 77
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "installed tree: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$scratch/installed" >/dev/null
mv "$scratch/installed" "$scratch/moved"
prefix=$scratch/moved
programs=(searchbench searchbench39 searchbench-machine)
[ -x "$build/searchbench-compare" ] && programs+=(searchbench-compare)
for program in "${programs[@]}"; do
  [ -x "$prefix/bin/$program" ] || fail "no bin/$program"
done
lines=$("$prefix/bin/searchbench39" </dev/null 2>/dev/null | wc -l)
[ "$lines" -eq 101 ] || fail "bin/searchbench39 wrote $lines lines, not the report's 101"
"$prefix/bin/searchbench-machine" | grep -q '^id=' || fail "bin/searchbench-machine named no machine"

if [ -x "$prefix/bin/searchbench-compare" ]; then
  corpora=$prefix/share/searchbench/corpora
  short=(--benchmark_filter='^Roofline/read/english/text:256/' --benchmark_min_time=0.001)
  "$prefix/bin/searchbench-compare" "${short[@]}" >"$scratch/compare.log" 2>&1 ||
    fail "bin/searchbench-compare failed: $(tail -n 3 "$scratch/compare.log")"
  # A corpus spoiled where it was installed is found so: that is the folder the program read.
  printf x >>"$corpora/dna.txt"
  if "$prefix/bin/searchbench-compare" "${short[@]}" >"$scratch/compare.log" 2>&1 ||
    ! grep -qF "corpus $corpora/dna.txt does not match its checksum" "$scratch/compare.log"; then
    fail "bin/searchbench-compare did not read $corpora: $(tail -n 1 "$scratch/compare.log")"
  fi
fi

cmake -S "$here" -B "$scratch/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" >"$scratch/cmake.log" 2>&1 &&
  cmake --build "$scratch/with-cmake" >>"$scratch/cmake.log" 2>&1 ||
  fail "a program could not build against the installed package: $(tail -n 5 "$scratch/cmake.log")"
"$scratch/with-cmake/find_a_match" || fail "the program built with CMake searched wrong"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046,SC2086 # the flags are words
"$cxx" $flags "$here/find_a_match.cpp" $(pkg-config --cflags --libs vector_search) \
  -o "$scratch/find_a_match" || fail "a program could not build with pkg-config's flags"
"$scratch/find_a_match" || fail "the program built with pkg-config's flags searched wrong"
echo "installed tree: ${programs[*]}; the vector search found with CMake and with pkg-config"
