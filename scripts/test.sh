#!/usr/bin/env bash
# The whole test suite: installs what it needs, then
#   1. the Linux test build (AddressSanitizer + UndefinedBehaviorSanitizer) and its tests, then
#      the ThreadSanitizer build of only the tests labelled tsan;
#   2. the Windows cross build (tavrinel_ffi.dll) and the portable tests under wine;
#   3. every libFuzzer harness for a bounded time on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# Every build below compiles through ccache (its cache in ~/.cache/ccache), with paths taken
# relative to the checkout, so a new checkout of unchanged sources compiles almost nothing.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

echo "== Linux tests (ASan + UBSan)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRINEL_TESTS=ON \
  -DTAVRINEL_SANITIZE=ON >/dev/null
cmake --build build/test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "== Linux tests labelled tsan (ThreadSanitizer)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRINEL_TESTS=ON -DTAVRINEL_TSAN=ON \
  -DTAVRINEL_EXAMPLES=OFF >/dev/null
cmake --build build/tsan --target device_desktop_stress_test device_worker_start_stress_test
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -L tsan

echo "== Benchmarks build (run them by hand: build/bench/bench/*_bench)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRINEL_BENCH=ON \
  -DTAVRINEL_EXAMPLES=OFF >/dev/null
cmake --build build/bench

echo "== Windows cross build and tests under wine"
scripts/test-windows.sh

echo "== Fuzzing"
scripts/fuzz.sh
