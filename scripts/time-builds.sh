#!/usr/bin/env bash
# How long the builds take from a fresh clone, as a newcomer and CI see them. Clones the commit
# given (HEAD by default) into a temporary folder and prints, for each step, the wall time and
# the CPU time (user + system, of every process the step ran):
#   play       `make play` until the title's banner shows (the game is then ended)
#   configure  a fresh clone's Release configure step, as `make build` runs it
#   game       the game alone after it (--target quorble)
#   the rest   every other target (the tests, the harness, the benchmarks, the tools)
# and, on request, the sanitizer trees (--sanitizers: configured and built by `make asan-tree` and
# `make tsan-tree`, as `make test-sanitize` does before running each) and the package (--deb: `make deb`, its tests included;
# the tests' own time is read from its log). The Debian packages must be installed already
# (scripts/install-deps.sh): installing is not timed. Wall times are only worth comparing on a
# quiet machine: the load average is printed before and after.
#
#   scripts/time-builds.sh [--sanitizers] [--deb] [--keep] [COMMIT]
set -euo pipefail

sanitizers=0 deb=0 keep=0 commit=HEAD
for arg in "$@"; do
  case $arg in
    --sanitizers) sanitizers=1 ;;
    --deb) deb=1 ;;
    --keep) keep=1 ;;
    -*) echo "usage: $0 [--sanitizers] [--deb] [--keep] [COMMIT]" >&2 && exit 2 ;;
    *) commit=$arg ;;
  esac
done

repo="$(cd "$(dirname "$0")/.." && pwd)"
sha=$(git -C "$repo" rev-parse --verify "$commit^{commit}")
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
if [ $keep -eq 0 ]; then
  trap 'rm -rf "$work"' EXIT
else
  echo "clones kept in $work"
fi

fresh_clone() {
  git clone -q --no-checkout "$repo" "$work/$1"
  git -C "$work/$1" checkout -q --detach "$sha"
}

# One step: its name, then the command, run in the current folder; prints wall, user+sys.
TIMEFORMAT='%R %U %S'
step() {
  local name=$1 times
  shift
  { times=$({ time "$@" >"$work/$name.log" 2>&1; } 2>&1); } ||
    { tail -n 40 "$work/$name.log" >&2; echo "$name failed (log above)" >&2; exit 1; }
  read -r wall user sys <<<"$times"
  printf '%-22s %7.1f s wall %7.1f s CPU (%.1f user, %.1f sys)\n' \
    "$name" "$wall" "$(awk "BEGIN { print $user + $sys }")" "$user" "$sys"
}

# `make play` on an 80x25 pseudo-terminal until the banner's first full block (UTF-8 e2 96 88)
# shows; then the game is ended by SIGTERM (it restores the terminal and quits on it).
play_to_title() {
  local make_pid=$work/make-play.pid
  rm -f "$work/title-seen"
  script -qfec "stty rows 25 cols 80; echo \$\$ >'$make_pid'; TERM=xterm-256color exec make play" \
    /dev/null </dev/null 2>&1 | end_at_banner "$make_pid"
  [ -e "$work/title-seen" ]
}

end_at_banner() {
  local LC_ALL=C chunk
  while IFS= read -r -d $'\x88' chunk; do
    if [[ $chunk == *$'\xe2\x96' ]] && [ ! -e "$work/title-seen" ]; then
      touch "$work/title-seen"
      pkill -TERM -x -P "$(cat "$1")" quorble || true
    fi
  done
}

echo "quorble $(git -C "$repo" log -1 --format='%h %s' "$sha" | cut -c1-70)"
echo "$(date -u '+%F %H:%M UTC'), $jobs jobs, load before: $(cut -d' ' -f1-3 /proc/loadavg)"

fresh_clone play
(cd "$work/play" && step play play_to_title)

fresh_clone tree
cd "$work/tree"
step configure cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_RULE_MESSAGES=OFF
step game cmake --build build -j "$jobs" --target quorble
step "the rest" cmake --build build -j "$jobs"

if [ $sanitizers -eq 1 ]; then
  step "asan+ubsan tree" make asan-tree JOBS="$jobs"
  step "tsan tree" make tsan-tree JOBS="$jobs"
fi

if [ $deb -eq 1 ]; then
  step "make deb" make deb
  grep -h 'Total Test time' build-deb/build.log | sed 's/^/  of which the tests: /' || true
fi

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
