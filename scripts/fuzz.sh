#!/usr/bin/env bash
# Builds every libFuzzer harness in fuzz/ with clang and runs each for a bounded time on its seed
# corpus (fuzz/corpus/<harness>/). FUZZ_SECONDS sets the time per harness.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz
seconds=${FUZZ_SECONDS:-30}

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRINEL_FUZZ=ON -DTAVRINEL_EXAMPLES=OFF >/dev/null
cmake --build "$build"

shopt -s nullglob
ran=0
for harness in "$build"/fuzz/*_fuzz; do
  name=$(basename "$harness")
  corpus=$(mktemp -d)
  seeds=fuzz/corpus/$name
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "-- $name (${seconds}s)"
  "$harness" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
  ran=$((ran + 1))
done
echo "fuzz harnesses run: $ran"
