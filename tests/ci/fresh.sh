#!/usr/bin/env bash
# A fresh machine: a minimal Debian 12 root made with debootstrap from this machine's package
# sources, the checkout copied in as a clone of it would hold it (what git tracks, as the
# working tree has it), and there the READMEs' commands as a new user runs them: as root the
# root README's install command, then as an unprivileged user its two commands and
# compare/README.md's "Which search for my text?" on a small file of its own, then the other
# README commands that take a minute or two (below). A failure names the command, shows its
# last lines and fails the stage; the root is kept then, for a look, and removed on success.
#
# Needs root: debootstrap, chroot and the mounts (/proc, /sys, /dev, /dev/pts), which are undone
# whatever happens. debootstrap's tarball and the packages installed are kept in
# build-test-fresh/cache for the next run; the root is made anew every time. Inside the root
# itself it does nothing, so that it never runs itself.
set -euo pipefail
cd "$(dirname "$0")/../.."
checkout=$(pwd)
dir=$checkout/build-test-fresh
root=$dir/root
cache=$dir/cache
logs=$dir/logs
marker=/etc/searchbench-fresh-root
home=/home/user
tree=$home/searchbench
say() { echo "fresh: $*"; }

if [ -e "$marker" ]; then
  say "skipped: this is a fresh root already"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  say "skipped: making a root of its own (debootstrap, chroot, mounts) needs root"
  exit 0
fi
if ! git -C "$checkout" rev-parse --git-dir >/dev/null 2>&1; then
  say "skipped: not a git checkout, so there is no telling what a clone would hold"
  exit 0
fi
tests/ci/install.sh every-test

# The suite and mirror of this machine's first Debian source, which the root's apt uses whole.
sources=/etc/apt/sources.list.d/debian.sources
first() { # the first value of a field of the sources
  sed -n "s/^$1:[[:space:]]*\([^[:space:]]*\).*/\1/p" "$sources" 2>/dev/null | head -n 1 || true
}
mirror=$(first URIs)
suite=$(first Suites)
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  read -r _ mirror suite _ < <(grep -m 1 '^deb http' /etc/apt/sources.list) || true
fi
[ -n "$mirror" ] && [ -n "$suite" ] || {
  say "no Debian source in $sources or /etc/apt/sources.list to make the root from" >&2
  exit 1
}

# Mounts below the root, deepest first.
mounts_below() {
  awk -v root="$root/" 'index($5 "/", root) == 1 { print $5 }' /proc/self/mountinfo | sort -r
}
undo() {
  set +e
  # What still runs in the root (a command cut short) would hold its mounts.
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/root" 2>/dev/null)" = "$root" ] && kill -KILL "${process#/proc/}" 2>/dev/null
  done
  for mount in $(mounts_below); do umount "$mount" 2>/dev/null || umount -l "$mount"; done
}
trap undo EXIT
trap 'exit 1' HUP INT TERM
remove_root() {
  undo
  if [ -n "$(mounts_below)" ]; then
    say "$root still has mounts: not removed" >&2
    return 1
  fi
  rm -rf --one-file-system "$root"
}

start=$SECONDS
mkdir -p "$cache/debs" "$logs"
rm -f "$logs"/*
[ -e "$root" ] && remove_root
tarball=$cache/debootstrap-$suite-minbase.tgz
if [ ! -f "$tarball" ]; then
  debootstrap --variant=minbase --make-tarball="$tarball.new" "$suite" "$dir/tarball-work" \
    "$mirror" >"$logs/debootstrap-download.log" 2>&1 || {
    tail -n 20 "$logs/debootstrap-download.log" >&2
    exit 1
  }
  rm -rf "$dir/tarball-work"
  mv "$tarball.new" "$tarball"
fi
debootstrap --variant=minbase --unpack-tarball="$tarball" "$suite" "$root" "$mirror" \
  >"$logs/debootstrap.log" 2>&1 || {
  tail -n 20 "$logs/debootstrap.log" >&2
  exit 1
}
say "a minimal $suite root from $mirror in $((SECONDS - start)) s"

# This machine's package sources, and the settings its apt reaches the archive with.
rm -f "$root/etc/apt/sources.list"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] && cp "$file" "$root$file"
done
for file in /etc/apt/apt.conf.d/*; do
  grep -q '^Acquire::' "$file" 2>/dev/null && cp "$file" "$root/etc/apt/apt.conf.d/"
done
cp /etc/resolv.conf /etc/hosts "$root/etc/"
# No service starts in a root that is not running a system, and dpkg need not wait for its
# files to reach the disk in a root that is thrown away.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
touch "$root$marker"
chroot "$root" useradd --create-home --home-dir "$home" --shell /bin/bash user

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"

# What git tracks, as the working tree has it; nothing untracked, nothing ignored.
git ls-files -z | while IFS= read -r -d '' file; do
  [ -e "$file" ] || [ -L "$file" ] && printf '%s\0' "$file"
done | tar --null --files-from=- -cf - | tar -xf - -C "$root$home" --one-top-level=searchbench
chroot "$root" chown -R user:user "$tree"
# The packages of the last run, which apt takes where they are still the versions it wants;
# debootstrap's own are installed already.
rm -f "$root/var/cache/apt/archives"/*.deb
find "$cache/debs" -name '*.deb' -exec cp -l {} "$root/var/cache/apt/archives/" \;

# Runs a command in the root as a user (root or user) in the checkout, with the environment of
# a fresh login; a failure shows the command and its last lines.
step=0
run() {
  local user=$1 command=$2 began=$SECONDS status=0
  step=$((step + 1))
  local log=$logs/$step.log
  timeout --kill-after=30 2400 chroot --userspec="$user:$user" "$root" /usr/bin/env -i \
    HOME="$([ "$user" = root ] && echo /root || echo "$home")" USER="$user" LOGNAME="$user" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    /bin/bash -c 'cd "$0" && eval "$1"' "$tree" "$command" </dev/null >"$log" 2>&1 || status=$?
  # searchbench-compare's refusal of a figure above the scans that bound it is a verdict on
  # timing, which a test does not assert: the command ran and measured, on a loaded machine.
  # Its other lines but the skips must be none.
  local own
  own=$(grep '^searchbench-compare: ' "$log" | grep -v '^searchbench-compare: skipped ' || true)
  if [ "$status" -eq 1 ] && [ -n "$own" ] &&
    ! grep -qv '^searchbench-compare: refused .* is faster than Roofline/.* in the same run$' <<<"$own"; then
    say "$((SECONDS - began)) s, as $user: $command (the roofline rule refused $(wc -l <<<"$own") of its figures, a verdict on timing)"
    return 0
  fi
  if [ "$status" -ne 0 ]; then
    say "failed (status $status), as $user: $command" >&2
    tail -n 30 "$log" >&2
    say "the root is kept in $root; every command's output in $logs" >&2
    exit 1
  fi
  say "$((SECONDS - began)) s, as $user: $command"
}

# The commands of the Nth sh block (by default the first) under a README's heading, one a line:
# a line that ends in a backslash or an operator goes on in the next.
block() {
  awk -v heading="$2" -v wanted="${3:-1}" '
    $0 == heading { inside = 1; next }
    inside && !code && /^#+ / { exit }
    inside && /^```sh$/ { code = ++blocks == wanted; next }
    code && /^```$/ { exit }
    code && line != "" { sub(/^[ \t]+/, " ") }
    code {
      line = line $0
      if (sub(/[ \t]*\\$/, "", line) || line ~ /(&&|\|\||\|)[ \t]*$/) next
      print line; line = ""
    }
  ' "$1"
}
# Runs those commands, or the first COUNT of them, as a user.
each() { # user, README, heading, N, COUNT
  local user=$1 command
  local -a commands
  mapfile -t commands < <(block "${@:2:3}" | head -n "${5:-1000}")
  [ ${#commands[@]} -gt 0 ] || {
    say "$2 has no sh block ${4:-1} under '$3'" >&2
    exit 1
  }
  for command in "${commands[@]}"; do run "$user" "$command"; done
}
# A command a README gives in its text, checked to be there still, run with its placeholders
# filled.
as_written() { # README, the command as written, the command to run (by default the same)
  grep -qF -- "$2" "$1" || {
    say "$1 no longer gives '$2'" >&2
    exit 1
  }
  run user "${3:-$2}"
}

each root README.md "## What it needs"
# apt keeps what it downloaded; the cache keeps this run's packages and no older ones.
rm -f "$cache/debs"/*.deb
find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -l {} "$cache/debs/" \;
each user README.md "## Build and run"
run user "head -c 3000 compare/corpora/english.txt >my.txt"
each user compare/README.md "## Which search for my text?"

# The other commands the READMEs give that take a minute or two, and no idle processor of their
# own or a second tree to compare with.
as_written driver/WARNINGS.md 'taskset -c "$(($(nproc) - 1))" ./build/searchbench'
as_written README.md 'cmake --install build --prefix DIR' 'cmake --install build --prefix ~/installed'
as_written driver/WARNINGS.md 'searchbench-machine' 'build/searchbench-machine'
as_written tests/README.md 'python3 -m unittest discover -s tests/scripts'
each user bench/README.md "## What ran before"
# The build of a program that knows no processor, for the audit of the warnings (left out).
each user bench/README.md "## The warnings against steady figures" 1 1

say "the READMEs' commands passed in a fresh $suite root, $((SECONDS - start)) s in all"
remove_root
