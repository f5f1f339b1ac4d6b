#!/usr/bin/env bash
# Runs a Windows program under wine: the emulator for ctest and test discovery, and the
# launcher of the whole-program tests.
#
# Wine 8 now and then fails as a process exits, after the program has finished and written all
# it had to: its loader dies of SIGSEGV, or the process never ends (seen in about one parallel
# ctest run in twenty, on different tests each time). That is no verdict on the program: a
# fault inside a Windows program ends it with its exception code, an access violation showing
# as exit status 5, never with a signal. So a run that ends by SIGSEGV, or that is still going
# after WINE_RUN_SECONDS (60 by default, some fifty times what the slowest test takes under
# wine), is made again, at most twice, and said so on stderr; a program that really hangs or
# crashes still fails, only later. Output is held back until the last run, so a run made again
# is not written twice: this is for tests, not for a run at a terminal. A run made again reads
# standard input afresh, which suits the /dev/null that the tests give it.
set -uo pipefail

wine=${SEARCHBENCH_WINE:-wine}
limit=${WINE_RUN_SECONDS:-60}
held=$(mktemp -d)
trap 'rm -rf "$held"' EXIT

for attempt in 1 2 3; do
  timeout --kill-after=5 "$limit" "$wine" "$@" >"$held/out" 2>"$held/err"
  status=$?
  case $status in
    139) why="wine ended by SIGSEGV" ;;
    124 | 137) why="still running after $limit s" ;;
    *) break ;;
  esac
  [ "$attempt" -lt 3 ] || break
  # The spoiled run's last line shows how far the program itself got.
  echo "wine-run: $1: $why, its last line \"$(tail -n 1 "$held/out")\"; running it again" >&2
done
cat "$held/err" >&2
cat "$held/out"
exit "$status"
