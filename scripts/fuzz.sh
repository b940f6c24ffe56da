#!/usr/bin/env bash
# Runs every libFuzzer harness for a bounded time on its seed corpus (fuzz/corpus/<harness>/), one
# after another. FUZZ_SECONDS sets the time per harness.
#   scripts/fuzz.sh              builds the harnesses in build/fuzz with clang first
#   scripts/fuzz.sh <build dir>  runs those of a build that already has them (scripts/test.sh's)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}

if [ $# -ge 1 ]; then
  build=$1
else
  build=build/fuzz
  source scripts/build-env.sh
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVRINEL_FUZZ=ON -DTAVRINEL_EXAMPLES=OFF "${unity_flags[@]}" >/dev/null
  cmake --build "$build"
fi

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
[ "$ran" -gt 0 ] || { echo "no fuzz harness in $build/fuzz"; exit 1; }
echo "fuzz harnesses run: $ran"
