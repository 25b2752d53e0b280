#!/usr/bin/env bash
# `make deb`: builds the Debian package with Debian's own tools (dpkg-buildpackage, debhelper)
# from a copy of the source in build-deb/, so that the package, its .buildinfo and .changes and
# the build's log all land in build-deb/ and the source tree stays clean. Installs what the build
# needs first (through sudo when not root). DEB_BUILD_OPTIONS passes through (nocheck skips the
# tests).
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-deb

bash scripts/install-deps.sh --for-deb
# The package's own build packages, as debian/control lists them.
if ! unmet=$(dpkg-checkbuilddeps 2>&1); then
  echo "quorble: $unmet" >&2
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get build-dep -y -qq ./ >/dev/null
fi

version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
source=$out/quorble-$upstream
rm -rf "$out"
mkdir -p "$source"
# What git knows of (committed or not, but not ignored), or the whole tree outside a clone.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$source"
else
  tar --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$source"
fi

echo "quorble: dpkg-buildpackage -us -uc -b in $source (log: $out/build.log)"
if ! (cd "$source" && dpkg-buildpackage -us -uc -b --jobs=auto) >"$out/build.log" 2>&1; then
  tail -n 60 "$out/build.log" >&2
  echo "quorble: the package build failed; the whole log is $out/build.log" >&2
  exit 1
fi
grep -E '^[0-9]+% tests passed|tests failed out of' "$out/build.log" || true
rm -rf "$source"
deb=$out/quorble_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
echo "quorble: $deb ($(du -k "$deb" | cut -f1) KiB); install it with: sudo apt install ./$deb"
