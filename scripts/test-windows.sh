#!/usr/bin/env bash
# Cross-compiles tavrinel_ffi.dll and the portable test programs with mingw-w64, then runs them
# under wine in a prefix of the build's own, with a virtual display and a null audio device.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows
jobs=$(nproc)

# libopus and rav1e, cross-built once per build folder and version.
scripts/cross-deps.sh "$build/third_party"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRINEL_TESTS=ON \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build"

# The DLL exports the tavrinel_ functions and nothing else.
exports=$(x86_64-w64-mingw32-objdump -p "$build/src/tavrinel_ffi.dll" |
  sed -n '/Ordinal\/Name Pointer/,/^$/p' | grep '\[' | awk '{print $NF}' | grep -v 'Table$' || true)
others=$(printf '%s\n' "$exports" | grep -v '^tavrinel_' || true)
if [ -z "$exports" ] || [ -n "$others" ]; then
  echo "tavrinel_ffi.dll exports more than tavrinel_ functions:"; printf '%s\n' "$others"; exit 1
fi

# Wine's own reports of an unhandled exception and of a module that failed to load stay on, so a
# program that dies before it prints anything still says why (ctest shows them only on failure).
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all,err+seh,err+module WINEDLLOVERRIDES="mscoree,mshtml="
# Tests of the real components hold wine's known answers (one null capture and render endpoint,
# no camera, one adapter) only when they know they run here.
export TAVRINEL_UNDER_WINE=1
alsa_conf="$PWD/$build/alsa-null.conf"
printf '%s\n' 'pcm.!default { type plug slave.pcm "nullpcm" }' 'pcm.nullpcm { type null }' \
  'ctl.!default { type hw card 0 }' >"$alsa_conf"
export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$alsa_conf"

# Xvfb picks a free display itself and writes its number, so runs side by side never share one.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n 1 "$display_file")
rm -f "$display_file"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine wineboot -i >/dev/null 2>&1
  wineserver -w
  wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
  wineserver -w
fi
wineserver -p
# Start wine's own services now, detached from ctest's pipes: a service that inherited a test's
# output pipe would keep test discovery waiting until its timeout.
wine cmd /c exit >/dev/null 2>&1 </dev/null
ctest --test-dir "$build" --output-on-failure -j "$jobs"
