#!/usr/bin/env bash
# Fuzzes the key decoder for a bounded time: scripts/fuzz.sh key_decoder.
# Usage: scripts/fuzz-keys.sh [seconds] [extra libFuzzer flags...]   (default 60 s)
exec "$(dirname "$0")/fuzz.sh" key_decoder "$@"
