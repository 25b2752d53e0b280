#!/usr/bin/env bash
# `make deb-check`: the package built by `make deb`, checked as Debian and a player would meet
# it. lintian on the package and its build; the desktop entry validated; then a fresh Debian 12
# root (mmdebstrap, from this machine's own apt sources) where the package is installed with apt,
# the game asked its version and played on a pseudo-terminal to its menu and out with F8, its
# manual page looked up, and the package purged, leaving nothing of it behind. One line per step;
# the first failure stops it. The root and its mounts are removed however it ends.
#
# Needs root (mmdebstrap's root mode, chroot, mounts): runs itself through sudo otherwise.
# Usage: deb-check.sh <package .changes> <quorble_play_check>
set -euo pipefail
export LC_ALL=C  # one order for sort and comm

changes=$(realpath "${1:?usage: deb-check.sh <.changes> <quorble_play_check>}")
play_check=$(realpath "${2:?usage: deb-check.sh <.changes> <quorble_play_check>}")
if [ "$(id -u)" -ne 0 ]; then
  exec sudo bash "$0" "$changes" "$play_check"
fi

step() { printf 'deb-check: %s\n' "$*"; }
fail() {
  printf 'deb-check: FAILED: %s\n' "$*" >&2
  exit 1
}
# Runs a command quietly; on failure shows what it said and stops.
quietly() {
  local what=$1
  shift
  "$@" >"$work/out.log" 2>&1 || { cat "$work/out.log" >&2; fail "$what"; }
}

# The game's package among the files the build lists (its debug symbols are another).
listed=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(quorble_[^ ]*\.deb\)$/\1/p' "$changes" | head -1)
deb=$(dirname "$changes")/$listed
[ -f "$deb" ] || fail "no quorble .deb listed in $changes"
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}

work=$(mktemp -d /tmp/quorble-deb-check.XXXXXX)
root=$work/root
mounts=()
cleanup() {
  local m
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    m=${mounts[i]}
    mountpoint -q "$m" && { umount "$m" || umount -l "$m" || true; }
  done
  # Never into a file system still mounted below the root.
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# --- The package and its build -----------------------------------------------------------------

# Its findings on standard output (errors and warnings, the default), its own notes on stderr.
lintian_out=$(lintian --fail-on error,warning "$changes" 2>"$work/lintian.err") &&
  [ -z "$lintian_out" ] ||
  {
    printf '%s\n' "$lintian_out" >&2
    cat "$work/lintian.err" >&2
    fail "lintian found errors or warnings"
  }
step "lintian $(basename "$changes") (the .deb and .buildinfo): no errors, no warnings"

entry=./usr/share/applications/quorble.desktop
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "$entry" >"$work/quorble.desktop" ||
  fail "no desktop entry in $deb"
validate_out=$(desktop-file-validate "$work/quorble.desktop" 2>&1) && [ -z "$validate_out" ] ||
  { printf '%s\n' "$validate_out" >&2; fail "desktop-file-validate on the desktop entry"; }
step "desktop-file-validate usr/share/applications/quorble.desktop: valid"

# --- A fresh root ------------------------------------------------------------------------------

# This machine's own apt sources, handed to mmdebstrap as files (without them it would pick a
# mirror of its own).
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && grep -q '^[^#[:space:]]' "$f" && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || fail "no apt sources configured on this machine"
started=$SECONDS
quietly "mmdebstrap" mmdebstrap --mode=root --variant=apt --include=man-db \
  --skip=cleanup/apt/lists bookworm "$root" "${sources[@]}"
os=$(. "$root/etc/os-release" && echo "$ID $VERSION_ID")
name=$(. "$root/etc/os-release" && echo "$PRETTY_NAME")
[ "$os" = "debian 12" ] || fail "the root is $name, not Debian 12"
step "fresh root: $name, variant apt with man-db, from ${sources[*]} ($((SECONDS - started)) s)"

# The game opens its own terminal from outside; apt and dpkg want /proc and /dev/pts.
mount -t proc proc "$root/proc"
mounts+=("$root/proc")
mount --bind /dev/pts "$root/dev/pts"
mounts+=("$root/dev/pts")

# Every path in the root but the virtual file systems, for the comparison after the purge.
list_root() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp \
    -o -path ./run \) -prune -o -print) | sed 's|^\.||' | sort
}
list_root >"$work/before"
chroot "$root" dpkg-query -W -f='${Package}\n' | sort >"$work/packages.before"

# --- Installed with apt ------------------------------------------------------------------------

cp "$deb" "$root/tmp/"
quietly "apt-get install of $(basename "$deb")" chroot "$root" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y "/tmp/$(basename "$deb")"
chroot "$root" dpkg-query -W -f='${Package}\n' | sort >"$work/packages.after"
added=$(comm -13 "$work/packages.before" "$work/packages.after" | wc -l)
chroot "$root" dpkg-query -W -f='${Status}\n' libsdl2-2.0-0 2>/dev/null |
  grep -q "install ok installed" || fail "the recommended SDL2 library was not installed"
for compiler in cc c++ gcc g++ clang; do
  ! chroot "$root" sh -c "command -v $compiler" >/dev/null || fail "a compiler ($compiler) came with it"
done
installed_kib=$(chroot "$root" dpkg-query -W -f='${Installed-Size}' quorble)
chroot "$root" dpkg -L quorble | grep -vx "/\." | sort >"$work/package.files"
step "apt-get install ./$(basename "$deb"): quorble and $((added - 1)) packages of its Depends and" \
  "Recommends (SDL2), no compiler; installed size $installed_kib KiB, .deb $(stat -c %s "$deb") bytes"

# --- Played --------------------------------------------------------------------------------------

said=$(chroot "$root" /usr/games/quorble --version </dev/null) || fail "quorble --version failed"
[ "$said" = "quorble $upstream" ] || fail "quorble --version said '$said', not 'quorble $upstream'"
step "quorble --version: $said"

# The player's home is the root's /tmp, which the comparison leaves out: what the sound library
# keeps there is the player's, not the package's.
played=$(HOME=/tmp "$play_check" "$(command -v chroot)" "$root" /usr/games/quorble) ||
  fail "playing the installed game"
step "on a pseudo-terminal: $played"

page=$(chroot "$root" man -w 6 quorble) || fail "man -w 6 quorble found no page"
step "man -w 6 quorble: $page"

# --- Purged ------------------------------------------------------------------------------------

purge() {
  quietly "apt-get purge quorble" chroot "$root" env DEBIAN_FRONTEND=noninteractive \
    apt-get purge -y quorble
  ! chroot "$root" dpkg-query -W quorble >/dev/null 2>&1 || fail "dpkg still knows quorble"
}
purge
# Every path the package had is gone, unless it was there before (/usr/games, shared folders).
while IFS= read -r path; do
  [ -e "$root$path" ] || [ -L "$root$path" ] || continue
  grep -qxF -- "$path" "$work/before" || echo "$path"
done <"$work/package.files" >"$work/left"
[ ! -s "$work/left" ] ||
  { cat "$work/left" >&2; fail "apt-get purge quorble left the paths above behind"; }
step "apt-get purge quorble: none of its $(wc -l <"$work/package.files") paths left"

# The whole root, compared before an install and after a purge. The libraries the first install
# brought stay, with what their own scripts made (caches, links, a machine id), so the comparison
# is made over a second install, which brings the package alone. Left out: the records apt and
# dpkg keep, and man-db's index of the pages.
list_root >"$work/before"
quietly "apt-get install of $(basename "$deb") again" chroot "$root" \
  env DEBIAN_FRONTEND=noninteractive apt-get install -y "/tmp/$(basename "$deb")"
chroot "$root" dpkg-query -W -f='${Package}\n' | sort | comm -13 "$work/packages.after" - >"$work/new"
[ ! -s "$work/new" ] || { cat "$work/new" >&2; fail "the second install brought more packages"; }
purge
list_root >"$work/after"
ignored='^/var/(lib/(dpkg|apt)|log|cache/(apt|debconf|man))(/|$)'
diff <(grep -vE "$ignored" "$work/before") <(grep -vE "$ignored" "$work/after") >"$work/diff" ||
  { cat "$work/diff" >&2; fail "the root's files differ before the install and after the purge"; }
step "installed again and purged: the root's $(grep -cvE "$ignored" "$work/after") paths as before" \
  "(apt's and dpkg's records and the manual page index aside)"
