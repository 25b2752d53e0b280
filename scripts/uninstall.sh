#!/usr/bin/env bash
# Removes what `cmake --install` put in place, as listed in its install manifest: the listed
# files and nothing else. Directories stay, since a prefix's games/ or man6/ is shared.
# The manifest lists paths without DESTDIR: a staged install is removed with the same DESTDIR
# in the environment that installed it.
# Usage: [DESTDIR=<stage>] uninstall.sh <build dir>/install_manifest.txt
set -euo pipefail

manifest=${1:?usage: uninstall.sh <install_manifest.txt>}
if [ ! -f "$manifest" ]; then
  echo "quorble: $manifest not found: nothing was installed from this build" >&2
  exit 1
fi

destdir=${DESTDIR:-}
destdir=${destdir%/}

status=0
while IFS= read -r listed || [ -n "$listed" ]; do
  [ -n "$listed" ] || continue
  case "$listed" in
    /*) ;;
    *) echo "quorble: skipping $listed: not an absolute path" >&2; status=1; continue ;;
  esac
  path=$destdir$listed
  if [ -L "$path" ] || [ -f "$path" ]; then
    echo "-- Removing: $path"
    rm -f -- "$path" || status=1
  elif [ -e "$path" ]; then
    echo "quorble: skipping $path: not a file" >&2
    status=1
  else
    echo "-- Already gone: $path"
  fi
done <"$manifest"
exit "$status"
