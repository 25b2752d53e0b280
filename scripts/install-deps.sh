#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, asking apt only for what is missing.
set -euo pipefail

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev libsdl2-dev libpulse-dev groff-base libncurses-dev)
# The sound tests start a PulseAudio server of their own (pactl and parec talk to it). Where
# PipeWire already serves PulseAudio's clients, PulseAudio is not installed beside it (its
# login units would fight PipeWire's); the tests then run on PipeWire alone.
if ! dpkg-query -W -f='${Status}' pipewire-pulse 2>/dev/null | grep -q "install ok installed"; then
  packages+=(pulseaudio)
fi
packages+=(pulseaudio-utils)
# CI: the same sound tests on PipeWire too (they start it headless, under a D-Bus session).
if [ "${1:-}" = "--with-pipewire" ]; then
  packages+=(pipewire pipewire-pulse wireplumber dbus-daemon)
fi
if [ "${1:-}" = "--with-checks" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
# `make deb`: Debian's packaging tools (the package's own build packages are checked and
# installed from debian/control by scripts/deb-build.sh). `make deb-check`: the package checker,
# the tool that makes a fresh root, and the desktop entry's validator.
if [ "${1:-}" = "--for-deb" ]; then
  packages+=(build-essential dpkg-dev debhelper)
fi
if [ "${1:-}" = "--for-deb-check" ]; then
  packages+=(lintian mmdebstrap desktop-file-utils)
fi
# Only for `make pictures`: the SVG renderer and the monospace font it draws the text with.
if [ "${1:-}" = "--with-pictures" ]; then
  packages+=(librsvg2-bin fonts-dejavu-core)
fi

# One question to dpkg for all of them: `make play` asks this every time.
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '/ install ok installed$/ { printf "%s ", $1 }')"
missing=()
for p in "${packages[@]}"; do
  [[ $installed == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "quorble: missing packages: ${missing[*]}" >&2
  echo "quorble: run as root: apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "quorble: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
