#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds replay_clip.c against what was installed, as
# a host would: once through find_package(tavrinel), once with pkg-config's flags. Each program
# runs once on the example clip.
#
#   check_install.sh BUILD_DIR EXAMPLES_DIR WORK_DIR HOST_FLAGS
# CC names the C compiler the build used (a sanitizer build's host needs the same one's runtime).
set -euo pipefail
build=$1 examples=$2 work=$3 host_flags=$4
cc=${CC:-cc}

die() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || die "cmake --install failed"
for f in include/tavrinel/tavrinel.h lib/cmake/tavrinel/tavrinelConfig.cmake \
  lib/pkgconfig/tavrinel.pc; do
  [ -f "$prefix/$f" ] || die "$f is not installed"
done
compgen -G "$prefix/lib/libtavrinel_ffi.so*" >/dev/null || die "the library is not installed"

run() {
  local program=$1 output=$2
  summary=$("$program" "$examples/data/clip.mp4" 2 "$output") || die "$program exited with $?"
  echo "$summary"
  [ -s "$output" ] || die "$program wrote no clip"
}

# find_package, with nothing of the source or build tree on the paths.
cmake -S "$examples" -B "$work/find_package" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$host_flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$host_flags" >"$work/find_package.log" ||
  die "configuring against the package failed (see $work/find_package.log)"
cmake --build "$work/find_package" >>"$work/find_package.log" ||
  die "building against the package failed (see $work/find_package.log)"
run "$work/find_package/replay_clip" "$work/find_package.mp4"

# pkg-config.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -pedantic-errors -Wall $host_flags -o "$work/pkg_config_replay_clip" \
  "$examples/replay_clip.c" $(pkg-config --cflags --libs tavrinel) ||
  die "building with pkg-config's flags failed"
LD_LIBRARY_PATH=$(pkg-config --variable=libdir tavrinel) \
  run "$work/pkg_config_replay_clip" "$work/pkg_config.mp4"
echo "installed package ok"
