#!/usr/bin/env bash
# Builds a fuzz target with clang in build-fuzz and runs it for a bounded time.
# Usage: scripts/fuzz.sh key_decoder|score_table [seconds] [extra libFuzzer flags...]
#   (default 60 s)
# Exits non-zero when the fuzzer finds a crash, a hang or a broken property; the input that
# did it is left in build-fuzz/fuzz-artifacts/TARGET/. What it finds besides goes to
# build-fuzz/fuzz-corpus/TARGET/; the seeds in the tree are only read.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
target="${1:-}"
seconds="${2:-60}"
shift 2 || shift $#

# Each target: its seeds in the tree, its dictionary, the longest input worth trying.
case "$target" in
  key_decoder)
    seeds="$root/tests/fuzz/corpus"
    dict="$root/tests/fuzz/key_decoder.dict"
    max_len=512
    ;;
  score_table)
    # Past the 4 KiB a table may have, so the limit itself is tried.
    seeds="$root/tests/fuzz/score_table_corpus"
    dict="$root/tests/fuzz/score_table.dict"
    max_len=5000
    ;;
  *)
    echo "usage: scripts/fuzz.sh key_decoder|score_table [seconds] [libFuzzer flags...]" >&2
    exit 2
    ;;
esac

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is missing (scripts/install-deps.sh --with-checks)" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQUORBLE_FUZZ=ON >/dev/null
cmake --build "$build" --target "${target}_fuzz" -j2

corpus="$build/fuzz-corpus/$target"
artifacts="$build/fuzz-artifacts/$target"
mkdir -p "$corpus" "$artifacts"

"$build/tests/fuzz/${target}_fuzz" \
  -max_total_time="$seconds" \
  -timeout=10 \
  -rss_limit_mb=1024 \
  -max_len="$max_len" \
  -print_final_stats=1 \
  -dict="$dict" \
  -artifact_prefix="$artifacts/" \
  "$@" \
  "$corpus" "$seeds"
