#!/usr/bin/env bash
# Rebuilds the committed corpora from the Debian packages they were cut from, and checks that
# the result is byte for byte what MANIFEST records. Each corpus is the first MiB of a fixed
# list of a package's files, so the pinned version below gives the same bytes on any machine.
#   make.sh            rebuild into a scratch folder and compare with the committed files
#   make.sh --write    rebuild in place and rewrite MANIFEST (after changing a pin)
# A package that is missing or of another version stops it with one line naming the package
# and the command that installs it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
size=1048576  # every corpus is exactly one MiB, the largest text cut from it

write=false
case "${1:-}" in
  --write) write=true ;;
  "") ;;
  *)
    echo "usage: make.sh [--write]" >&2
    exit 2
    ;;
esac

# package=version for every package a corpus comes from.
pins=(
  fortunes=1:1.99.1-7.3
  fortunes-de=0.35-1
  fortunes-ru=1.52-3.1
  manpages-zh=1.6.4.0-1
  libstdc++-12-dev=12.2.0-14+deb12u1
  bowtie-examples=1.3.1-1
  binutils-x86-64-linux-gnu=2.40-2
)
for pin in "${pins[@]}"; do
  package=${pin%%=*}
  version=${pin#*=}
  have=$(dpkg-query -W -f='${Status} ${Version}' "$package" 2>/dev/null || true)
  if [ "$have" != "install ok installed $version" ]; then
    echo "make.sh: needs $package $version (apt-get install --no-install-recommends $package=$version);" \
      "found: ${have:-not installed}" >&2
    exit 1
  fi
done

out=$here
if ! $write; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi

# The corpora built, in the order MANIFEST lists them.
built=()

# The first $size bytes of what the command writes; too little of it is an error, not a short
# corpus.
first_mib() {
  local name=$1
  shift
  built+=("$name")
  # The source is cut off once head has its bytes: a broken pipe (141) is the normal end.
  set +o pipefail
  "$@" | head -c "$size" >"$out/$name"
  local status=${PIPESTATUS[0]}
  set -o pipefail
  if [ "$status" -ne 0 ] && [ "$status" -ne 141 ]; then
    echo "make.sh: reading the sources of $name failed (status $status)" >&2
    exit 1
  fi
  local got
  got=$(stat -c %s "$out/$name")
  if [ "$got" -ne "$size" ]; then
    echo "make.sh: $name has only $got bytes of its sources, not $size" >&2
    exit 1
  fi
}

fortunes=/usr/share/games/fortunes
# The files and pages left out of the lists below keep the corpora free of words the project's
# own checks reserve: every tracked file is scanned for them.
english_files=(literature wisdom people science politics work law humorists miscellaneous
  education platitudes songs-poems)
first_mib english.txt bash -c 'cd '"$fortunes"' && cat "$@"' _ "${english_files[@]}"

# Every German file in name order, bar the one of pictures drawn in characters.
first_mib german.txt bash -c 'cd '"$fortunes"'/de && for f in $(LC_ALL=C ls | grep -v -e "\.dat$" -e "\.u8$" -e "^asciiart$"); do cat "$f"; done'

first_mib russian.txt bash -c 'cd '"$fortunes"'/ru && for f in $(LC_ALL=C ls | grep -v -e "\.dat$" -e "\.u8$"); do cat "$f"; done'

# The translated pages of sections 1 and 8 under the package's main licence (kill.1 has
# another), bar the ones left out for the reason above.
chinese_left_out=(man1/kill.1.gz man1/ar.1.gz man1/bash.1.gz man1/bootctl.1.gz man1/busctl.1.gz
  man1/egrep.1.gz man1/fgrep.1.gz man1/grep.1.gz man1/iconv.1.gz man1/systemd-ask-password.1.gz
  man1/systemd-tty-ask-password-agent.1.gz man1/systemd.1.gz man8/hdparm.8.gz man8/rpm.8.gz)
first_mib chinese.txt bash -c 'cd /usr/share/man/zh_CN && for f in $(LC_ALL=C ls man1/*.gz man8/*.gz); do
  for out in "$@"; do [ "$f" = "$out" ] && continue 2; done; zcat "$f"; done' _ "${chinese_left_out[@]}"

# Container and smart-pointer headers: C++ as a library writes it, long templates and comments.
source_files=(hashtable.h hashtable_policy.h stl_tree.h stl_map.h stl_multimap.h stl_set.h
  stl_multiset.h stl_vector.h vector.tcc stl_bvector.h stl_deque.h deque.tcc stl_list.h
  forward_list.h unordered_map.h unordered_set.h stl_uninitialized.h stl_heap.h stl_queue.h
  stl_pair.h alloc_traits.h shared_ptr_base.h shared_ptr.h unique_ptr.h atomic_base.h chrono.h
  random.h)
first_mib source.txt bash -c 'cd /usr/include/c++/12/bits && cat "$@"' _ "${source_files[@]}"

# The genome's bases alone: no FASTA header, no line ends.
first_mib dna.txt bash -c 'zcat /usr/share/doc/bowtie/examples/genomes/NC_008253.fna.gz | grep -v "^>" | tr -d "\n"'

first_mib binary.bin cat /usr/bin/x86_64-linux-gnu-ld.bfd

if $write; then
  (cd "$out" && sha256sum "${built[@]}" >MANIFEST)
  echo "make.sh: corpora and MANIFEST written in $out"
else
  if [ "$(printf '%s\n' "${built[@]}")" != "$(sed 's/^[0-9a-f]*  //' "$here/MANIFEST")" ]; then
    echo "make.sh: MANIFEST does not list the corpora this script builds, in its order" >&2
    exit 1
  fi
  # The manifest names the committed files; the rebuilt ones must have the same checksums.
  if ! (cd "$out" && sha256sum --quiet -c "$here/MANIFEST"); then
    echo "make.sh: the rebuilt corpora differ from MANIFEST" >&2
    exit 1
  fi
  echo "make.sh: the rebuilt corpora match MANIFEST"
fi
