#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, quietly and only when missing: by default
# those of every part the tests use, or those of the parts named. Without root it only names
# what is missing. `--list` prints every part and its packages, the list the root README gives.
#
#   tests/ci/install.sh [--list | PART...]
set -euo pipefail

parts=(build tests comparison peers pictures baseline every-test windows bench)
declare -A needs=(
  [build]="cmake make g++"
  # bowtie2-examples is one of the inputs whose bytes the vector search's rank table counts;
  # pkgconf builds a program against the installed library; python3-hypothesis makes the
  # documents the scripts' readers are tested on.
  [tests]="libgtest-dev binutils python3 python3-hypothesis bowtie2-examples pkgconf"
  # nlohmann-json3-dev writes the program's JSON; Nettle checks its corpora.
  [comparison]="libbenchmark-dev nlohmann-json3-dev nettle-dev ninja-build"
  # The search libraries it sets beside its engines where they are installed: Hyperscan, and the
  # Rust memchr crate, which Debian's cargo builds offline.
  [peers]="libhyperscan-dev librust-memchr-dev cargo rustc"
  [pictures]="python3-matplotlib"
  # Google Benchmark's compare.py, which needs scipy.
  [baseline]="libbenchmark-tools python3-scipy"
  # tests/run_all.sh's own: Clang builds, the sanitizers' and fuzzers' runtimes, a fresh root.
  [every-test]="clang libclang-rt-14-dev debootstrap"
  # wine32 is an i386 package: the 32-bit loader that runs 32-bit programs.
  [windows]="g++-mingw-w64-i686 wine wine32:i386 googletest"
  # bench/instructions.sh counts instructions with callgrind.
  [bench]="valgrind"
)

if [ "${1:-}" = --list ]; then
  for part in "${parts[@]}"; do echo "$part: ${needs[$part]}"; done
  exit 0
fi
asked=("$@")
[ $# -gt 0 ] || asked=(build tests comparison peers pictures baseline every-test)

missing=()
for part in "${asked[@]}"; do
  [ -n "${needs[$part]:-}" ] || {
    echo "install.sh: no part '$part' (the parts: ${parts[*]})" >&2
    exit 2
  }
  for package in ${needs[$part]}; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (install them, or run as root)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
# What a package only recommends is left out, but for wine, whose fonts and helpers the Windows
# build's tests have always run with.
recommends=--no-install-recommends
[[ " ${asked[*]} " == *" windows "* ]] && recommends=--install-recommends
apt-get update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$recommends" "${missing[@]}" >/dev/null
