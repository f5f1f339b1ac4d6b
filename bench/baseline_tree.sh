#!/usr/bin/env bash
# Prints the folder that holds the sources of a revision of this repository, under the build
# folder given, extracting them there on first use; the scripts that time a baseline beside
# this tree build it from there.
#
#   bench/baseline_tree.sh REV BUILD_FOLDER
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
[[ $# -eq 2 ]] || { echo "baseline_tree.sh: give REV and BUILD_FOLDER" >&2; exit 2; }
revision=$(git -C "$root" rev-parse --verify "$1^{commit}" 2>/dev/null) ||
  { echo "baseline_tree.sh: no revision '$1'" >&2; exit 2; }
tree=$2/baseline-$revision
if [[ ! -d $tree ]]; then
  # Whole or not at all: a failed extraction leaves no folder to be taken for the revision.
  mkdir -p "$2"
  scratch=$(mktemp -d "$2/.baseline.XXXXXX")
  git -C "$root" archive "$revision" | tar -x -C "$scratch"
  mv "$scratch" "$tree"
fi
echo "$tree"
