#!/usr/bin/env bash
# The whole test suite: installs what it needs, then
#   1. the Linux test build (clang, AddressSanitizer + UndefinedBehaviorSanitizer), which also
#      builds the libFuzzer harnesses and the benchmarks, and its tests, the Vulkan test programs
#      (label vulkan) among them on this machine's own loader as the README's plain ctest runs
#      them; the Vulkan test programs again in a Debian 13 root under its validation layer, the
#      root made in the background while the build compiles (scripts/debian13-root.sh); then the
#      ThreadSanitizer build of only the tests labelled tsan;
#   2. the release build as the README makes it (scripts/build.sh, g++), which the clang builds
#      cannot stand in for: g++ refuses some code clang takes; it compiles each source of the
#      library on its own;
#   3. every fuzz harness for a bounded time on its seed corpus, beside the Windows cross build;
#   4. the Windows cross build's tests (tavrinel_ffi.dll and the portable tests) under wine.
# Every build compiles in unity batches, through ccache (scripts/build-env.sh), but for the
# library's sources in the release build, and those that branch on _WIN32 in the Windows build:
# each of these compiles on its own, so a source missing an include fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# The Debian 13 root of the Vulkan tests: made, or found in the cache, beside the build (it mostly
# downloads and unpacks; niced, and last in the disk queue, so the compiler keeps the cores and
# the disk it needs).
mkdir -p build
root_log=build/debian13-root.log
nice -n 10 ionice -c 2 -n 7 scripts/debian13-root.sh make >"$root_log" 2>&1 &
root_pid=$!
trap 'kill "$root_pid" 2>/dev/null || true' EXIT
source scripts/build-env.sh
# The Linux builds are clang's: a build folder that an earlier g++ build configured starts afresh.
for dir in build/test build/tsan; do
  grep -qs "^CMAKE_CXX_COMPILER:.*clang++-14$" "$dir/CMakeCache.txt" || rm -f "$dir/CMakeCache.txt"
done

echo "== Linux tests (ASan + UBSan), fuzz harnesses and benchmarks"
# Line tables are all the sanitizers' reports need, and they compile and link in a fraction of
# the time of full debug information.
CC=clang-14 CXX=clang++-14 cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRINEL_TESTS=ON \
  -DTAVRINEL_SANITIZE=ON -DTAVRINEL_FUZZ=ON -DTAVRINEL_BENCH=ON -DTAVRINEL_WARNINGS_AS_ERRORS=ON "${unity_flags[@]}" \
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only >/dev/null
cmake --build build/test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "== Vulkan tests in the Debian 13 root, under its validation layer"
root_status=0
wait "$root_pid" || root_status=$?
trap - EXIT
cat "$root_log"
[ "$root_status" -eq 0 ] || { echo "making the Debian 13 root failed ($root_status)"; exit 1; }
TAVRINEL_DEBIAN13_ROOT=$(tail -n 1 "$root_log") scripts/debian13-root.sh run scripts/vulkan-tests.sh build/test "$jobs"

echo "== Linux tests labelled tsan (ThreadSanitizer)"
CC=clang-14 CXX=clang++-14 cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRINEL_TESTS=ON \
  -DTAVRINEL_TSAN=ON -DTAVRINEL_EXAMPLES=OFF -DTAVRINEL_WARNINGS_AS_ERRORS=ON "${unity_flags[@]}" \
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only >/dev/null
cmake --build build/tsan --target device_desktop_stress_test device_worker_start_stress_test
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -L tsan

echo "== Release build (g++)"
scripts/build.sh

# The fuzz harnesses run one at a time beside the Windows cross build, whose third-party
# configure steps leave a core idle; the wine tests wait for them, so their timing is not shared.
echo "== Fuzzing (beside the Windows cross build)"
fuzz_log=build/fuzz.log
scripts/fuzz.sh build/test >"$fuzz_log" 2>&1 &
fuzz_pid=$!
trap 'kill "$fuzz_pid" 2>/dev/null || true' EXIT

echo "== Windows cross build"
scripts/test-windows.sh --build-only

fuzz_status=0
wait "$fuzz_pid" || fuzz_status=$?
trap - EXIT
cat "$fuzz_log"
[ "$fuzz_status" -eq 0 ] || { echo "fuzzing failed ($fuzz_status)"; exit 1; }

echo "== Windows tests under wine"
scripts/test-windows.sh --tests-only
