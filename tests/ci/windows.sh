#!/usr/bin/env bash
# The 32-bit Windows build: cross-builds the programs and the unit tests with mingw-w64, runs
# the unit tests under wine, then runs the native whole-program report test against the .exe
# files. Installs the cross compiler and wine when they are missing and this runs as root
# (tests/ci/install.sh windows).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
jobs=$(nproc)
dir=build-test-win
native=build-test-gcc

tests/ci/install.sh windows

# A prefix of its own, made afresh, so nothing depends on the user's home or an earlier run.
# No display and no mono or gecko: the programs are console programs, and their installers
# would wait for a dialog.
export WINEPREFIX=$root/$dir/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

# A server left from an interrupted run would still hold the old prefix.
[ -d "$WINEPREFIX" ] && stop_wine
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One server for every test, kept up between them, so that each test does not start wine's
# services anew; it ends on its own a minute after the last client, or at the exit above.
wineserver -p60
# The first start builds the prefix, which takes seconds; done once, before anything runs.
timeout 300 wineboot --init </dev/null

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSEARCHBENCH_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake >/dev/null
# Building also lists each test program's cases, under wine.
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 </dev/null

# The whole-program test is a native program that runs the .exe files through wine.
if [ ! -f "$native/CMakeCache.txt" ]; then
  CXX=g++ cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSEARCHBENCH_WERROR=ON \
    >/dev/null
fi
cmake --build "$native" -j "$jobs" --target report_test codegen_test hot_loop_test gauge_loop_test
lost=LostReport/*:*/LostReportTest.*
SEARCHBENCH_PROGRAM=$root/$dir/searchbench.exe \
  SEARCHBENCH39_PROGRAM=$root/$dir/searchbench39.exe \
  SEARCHBENCH_LAUNCHER=$root/cmake/wine-run.sh \
  "$native/tests/report_test" --gtest_filter="-$lost" </dev/null
# A lost report must meet the program itself: wine-run.sh holds the output back in a file.
SEARCHBENCH_PROGRAM=$root/$dir/searchbench.exe \
  SEARCHBENCH39_PROGRAM=$root/$dir/searchbench39.exe \
  SEARCHBENCH_LAUNCHER=wine \
  "$native/tests/report_test" --gtest_filter="$lost" </dev/null

# The same check of the generated code as natively, on the 32-bit programs.
SEARCHBENCH_PROGRAM=$root/$dir/searchbench.exe \
  SEARCHBENCH39_PROGRAM=$root/$dir/searchbench39.exe \
  SEARCHBENCH_OBJDUMP=i686-w64-mingw32-objdump \
  "$native/tests/codegen_test" </dev/null

# The hot loops of the search routines, counted in the 32-bit listings; the counts are printed.
SEARCHBENCH_PROGRAM=$root/$dir/searchbench.exe \
  SEARCHBENCH39_PROGRAM=$root/$dir/searchbench39.exe \
  SEARCHBENCH_OBJDUMP=i686-w64-mingw32-objdump \
  "$native/tests/hot_loop_test" </dev/null

# The core gauge's loops in the 32-bit listings.
SEARCHBENCH_PROGRAM=$root/$dir/searchbench.exe \
  SEARCHBENCH39_PROGRAM=$root/$dir/searchbench39.exe \
  SEARCHBENCH_OBJDUMP=i686-w64-mingw32-objdump \
  "$native/tests/gauge_loop_test" </dev/null
