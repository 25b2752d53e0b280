#!/usr/bin/env bash
# Installs the built tree into scratch prefixes, checks what landed there, and takes it away
# again with the script `make uninstall` runs.
# Usage: install_test.sh <cmake> <build dir> <game binary> <bindir under the prefix> <uninstall.sh>
set -euo pipefail

cmake=$1
build=$2
binary=$3
bindir=${4:-games}
uninstall=$5

if [ ! -x "$binary" ]; then
  echo "SKIP: the game is not built yet ($binary)"
  exit 77
fi
command -v groff >/dev/null || { echo "FAIL: groff is missing (scripts/install-deps.sh)" >&2; exit 1; }

scratch=$(mktemp -d)
manifest=$build/install_manifest.txt
# A real `make install` from this build left its manifest here, and `make uninstall` needs it.
had_manifest=no
if [ -f "$manifest" ]; then
  cp -p "$manifest" "$scratch/manifest.kept"
  had_manifest=yes
fi
cleanup() {
  if [ "$had_manifest" = yes ]; then
    cp -p "$scratch/manifest.kept" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}

# One install and uninstall. stage: the scratch directory everything must land in;
# root: where the prefix ends up on disk.
try_case() {
  case_name=$1
  local destdir=$2 prefix=$3 stage=$4 root=$5
  local game=$root/$bindir/quorble
  local page=$root/share/man/man6/quorble.6

  DESTDIR=$destdir "$cmake" --install "$build" --prefix "$prefix" >"$scratch/$case_name.log" 2>&1 ||
    { cat "$scratch/$case_name.log" >&2; fail "cmake --install failed"; }

  if [ ! -f "$game" ] || [ ! -x "$game" ]; then fail "no executable $game"; fi
  cmp -s "$binary" "$game" || fail "$game is not the built game"
  # It runs from where it landed: with no terminal it refuses with status 1 (a library it
  # cannot load would give 127). setsid keeps it off the terminal of whoever runs the tests.
  local status=0
  setsid -w timeout 20 "$game" </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -eq 1 ] || fail "$game without a terminal ended with status $status, not 1"
  [ -f "$page" ] || fail "no manual page $page"
  # The page's header names the version the game reports.
  local version
  version=$(setsid -w timeout 20 "$game" --version </dev/null) || fail "$game --version failed"
  grep -qF "\"$version\"" <(head -1 "$page") || fail "$page is not for $version: $(head -1 "$page")"
  local warnings
  warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed on $page: $warnings"
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"

  # Everything installed is in the manifest (which leaves DESTDIR out), all of it in the stage.
  local listed found
  listed=$(sed "s|^|$destdir|" "$manifest" | sort)
  found=$(find "$stage" ! -type d | sort)
  [ "$listed" = "$found" ] || fail "manifest does not match the installed files:
manifest:
$listed
installed:
$found"

  # A file the install did not bring must outlive the uninstall.
  local neighbour=$root/$bindir/another-game
  echo keep >"$neighbour"
  DESTDIR=$destdir bash "$uninstall" "$manifest" >"$scratch/$case_name.uninstall.log" ||
    { cat "$scratch/$case_name.uninstall.log" >&2; fail "uninstall failed"; }
  [ -f "$neighbour" ] || fail "uninstall removed $neighbour, which it had not installed"
  rm "$neighbour"
  local left
  left=$(find "$stage" ! -type d)
  [ -z "$left" ] || fail "left behind after uninstall: $left"

  # Uninstalling again finds nothing to do and does not fail.
  DESTDIR=$destdir bash "$uninstall" "$manifest" >/dev/null || fail "a second uninstall failed"
  echo "ok: $case_name"
}

# A plain prefix, as `make install PREFIX=...` does it.
try_case prefix "" "$scratch/plain/usr" "$scratch/plain" "$scratch/plain/usr"
# A staged install for packaging, as `make install DESTDIR=... PREFIX=/usr` does it.
try_case destdir "$scratch/stage" /usr "$scratch/stage" "$scratch/stage/usr"
