#!/usr/bin/env bash
# Makes the README's pictures (doc/pictures/*.png) from the game as built: the title, a squash
# rally, the tennis intro, a tennis rally and one of the computer against itself, played under a
# pseudo-terminal and drawn in the PC colours. Usage: scripts/make-pictures.sh [BUILD_DIR]   (needs rsvg-convert: librsvg2-bin)
set -euo pipefail

build=${1:-build}
out=doc/pictures
tool="$build/tools/quorble_pictures"
if [ ! -x "$tool" ]; then
  echo "quorble: $tool is missing; build it with: cmake --build $build --target quorble_pictures" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$tool" "$scratch" >/dev/null

mkdir -p "$out"
for svg in "$scratch"/*.svg; do
  png="$out/$(basename "${svg%.svg}").png"
  rsvg-convert --format=png --output="$png" "$svg"
  echo "$png"
done
