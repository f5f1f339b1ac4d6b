#!/usr/bin/env bash
# Installs the Debian packages the tests need, quietly and only when missing. Without root
# it only reports what is missing.
set -euo pipefail

# libbenchmark-tools carries Google Benchmark's compare.py, which needs python3-scipy;
# python3-hypothesis makes the documents the scripts' readers are tested on; the comparison
# checks its corpora with Nettle, and its peers are Hyperscan and the Rust memchr crate, which
# cargo builds offline.
packages=(cmake ninja-build g++ clang libgtest-dev binutils libclang-rt-14-dev libbenchmark-dev
  nlohmann-json3-dev python3-matplotlib libbenchmark-tools python3-scipy python3-hypothesis
  nettle-dev libhyperscan-dev librust-memchr-dev cargo rustc)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (install them, or run as root)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
