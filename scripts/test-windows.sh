#!/usr/bin/env bash
# Cross-compiles tavrinel_ffi.dll and the portable test programs with mingw-w64, then runs them
# under wine 10 in the Debian 13 root, in a prefix of the build's own, with a virtual display and
# a null audio device.
#   scripts/test-windows.sh [--build-only | --tests-only]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows
jobs=$(nproc)
phase=${1:-all}
case "$phase" in all|--build-only|--tests-only) ;; *) echo "usage: $0 [--build-only | --tests-only]"; exit 2 ;; esac

if [ "$phase" != --tests-only ]; then
# libopus, rav1e and the audio processor, cross-built once per build folder and version.
scripts/cross-deps.sh "$build/third_party"
source scripts/build-env.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRINEL_TESTS=ON -DTAVRINEL_WARNINGS_AS_ERRORS=ON \
  "${unity_flags[@]}" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build"

# The DLL exports the tavrinel_ functions and nothing else.
exports=$(x86_64-w64-mingw32-objdump -p "$build/src/tavrinel_ffi.dll" |
  sed -n '/Ordinal\/Name Pointer/,/^$/p' | grep '\[' | awk '{print $NF}' | grep -v 'Table$' || true)
others=$(printf '%s\n' "$exports" | grep -v '^tavrinel_' || true)
if [ -z "$exports" ] || [ -n "$others" ]; then
  echo "tavrinel_ffi.dll exports more than tavrinel_ functions:"; printf '%s\n' "$others"; exit 1
fi
# Media Foundation's DLLs are missing from some editions of Windows: the DLL binds them at first
# use, and importing one at load time would keep it from loading there at all.
late=$(x86_64-w64-mingw32-objdump -p "$build/src/tavrinel_ffi.dll" | awk '/DLL Name:/ {print tolower($3)}' |
  grep -E '^(mfplat|mf|mfreadwrite)\.dll$' || true)
if [ -n "$late" ]; then
  echo "tavrinel_ffi.dll imports at load time what it binds at first use:"; printf '%s\n' "$late"; exit 1
fi
fi
[ "$phase" = --build-only ] && exit 0

# The programs are judged by Debian 13's wine 10, inside the Debian 13 root
# (scripts/debian13-root.sh) with the checkout at its own path: its Media Foundation has the H.264
# encoder transform and a decoder whose drain hands out the pictures it holds, which the tests
# expect. Outside the root, this script starts itself again in there.
# CTest lists each program's tests with the modules of the CMake that configured the build, so
# this machine's are shared with the root.
if [ -z "${TAVRINEL_IN_DEBIAN13_ROOT:-}" ]; then
  cmake_root=$(sed -n 's/^CMAKE_ROOT:INTERNAL=//p' "$build/CMakeCache.txt")
  [ -d "$cmake_root" ] || { echo "$build is not configured (scripts/test-windows.sh --build-only)"; exit 1; }
  TAVRINEL_IN_DEBIAN13_ROOT=1 TAVRINEL_DEBIAN13_SHARE=$cmake_root \
    exec scripts/debian13-root.sh run scripts/test-windows.sh --tests-only
fi
# Wine 10's wineserver aborts ("free(): invalid pointer") whenever TMPDIR is set.
unset TMPDIR

# Without wine's preloader the host's randomised heap can land on the address wine needs for its
# shared user data page; the program then exits with status 1 before it prints anything (about
# one process start in 8000). The preloader reserves wine's fixed ranges before anything else.
if [ ! -e /usr/lib/wine/wine64-preloader ]; then
  echo "wine64-preloader is not in the Debian 13 root (scripts/debian13-root.sh lists it)"; exit 1
fi

# Wine's error reports of every kind stay on, so a program that dies before it prints anything
# still says why (ctest shows them only on failure; a passing run prints almost none).
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all,err+all WINEDLLOVERRIDES="mscoree,mshtml="
# Tests of the real components hold wine's known answers (one null capture and render endpoint,
# no camera, one adapter) only when they know they run here.
export TAVRINEL_UNDER_WINE=1
alsa_conf="$PWD/$build/alsa-null.conf"
printf '%s\n' 'pcm.!default { type plug slave.pcm "nullpcm" }' 'pcm.nullpcm { type null }' \
  'ctl.!default { type hw card 0 }' >"$alsa_conf"
export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$alsa_conf"

# Xvfb picks a free display itself and writes its number once it accepts connections, so runs
# side by side never share one. Reading it through a pipe waits exactly that long, however
# loaded the machine is; if Xvfb dies first, the read ends empty.
display_pipe=$(mktemp -u)
mkfifo "$display_pipe"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$display_pipe" >/dev/null 2>&1 &
xvfb_pid=$!
display=$(head -n 1 "$display_pipe")
rm -f "$display_pipe"
[ -n "$display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$display
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT

# The set-up programs end as the tests do (see tests/CMakeLists.txt), so a slow host teardown
# cannot fail the run before it starts.
setup_wine() { LD_PRELOAD="$PWD/$build/tests/wine-quick-exit.so" wine "$@"; }
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  setup_wine wineboot -i >/dev/null 2>&1
  wineserver -w
  setup_wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
  wineserver -w
fi
wineserver -p
# Start wine's own services now, detached from ctest's pipes: a service that inherited a test's
# output pipe would keep test discovery waiting until its timeout.
setup_wine cmd /c exit >/dev/null 2>&1 </dev/null
# Wine gives each audio endpoint its identifier the first time a process lists the endpoints
# (read from the prefix's registry, or made up and written there), and finds the endpoint again by
# that identifier. Test programs listing them at once for the first time each make up their own,
# and every one whose identifier was overwritten then finds its endpoint gone
# (AUDCLNT_E_DEVICE_INVALIDATED from IMMDevice::Activate). One program lists them first, alone;
# how it fares is the test run's to report.
setup_wine "$build/tests/device/device_system_test.exe" \
  --gtest_filter='DeviceListsOnThisMachine.AudioEndpointsOfEachFlowWithTheirDefault' >/dev/null 2>&1 </dev/null || true
ctest --test-dir "$build" --output-on-failure -j "$jobs"
