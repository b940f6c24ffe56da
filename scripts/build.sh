#!/usr/bin/env bash
# Builds the release library: build/release/src/libtavrinel_ffi.so, the headers in include/, the
# example host programs in build/release/examples/ and the benchmarks in build/release/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
source scripts/build-env.sh
# The library's own sources compile one by one here (the benchmarks and examples in batches): the
# test builds batch everything, so this is where a source that does not compile on its own shows.
# A warning in our own sources fails the build.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRINEL_BENCH=ON "${unity_flags[@]}" \
  -DTAVRINEL_UNITY_LIBRARY=OFF -DTAVRINEL_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build/release
