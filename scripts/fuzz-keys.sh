#!/usr/bin/env bash
# Builds the key decoder fuzzer with clang in build-fuzz and runs it for a bounded time.
# Usage: scripts/fuzz-keys.sh [seconds] [extra libFuzzer flags...]   (default 60 s)
# Exits non-zero when the fuzzer finds a crash, a hang or a broken property; the input that
# did it is left in build-fuzz/fuzz-artifacts/.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${1:-60}"
shift || true

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz-keys: clang++ is missing (scripts/install-deps.sh --with-checks)" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQUORBLE_FUZZ=ON >/dev/null
cmake --build "$build" --target key_decoder_fuzz -j2

# New inputs go to a corpus of the build; the seeds in the tree are only read.
corpus="$build/fuzz-corpus/key_decoder"
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpus" "$artifacts"

"$build/tests/fuzz/key_decoder_fuzz" \
  -max_total_time="$seconds" \
  -timeout=10 \
  -rss_limit_mb=1024 \
  -max_len=512 \
  -print_final_stats=1 \
  -dict="$root/tests/fuzz/key_decoder.dict" \
  -artifact_prefix="$artifacts/" \
  "$@" \
  "$corpus" "$root/tests/fuzz/corpus"
