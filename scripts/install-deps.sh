#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need. Idempotent and quiet when
# everything is already there. Run as root (or with sudo available).
#   scripts/install-deps.sh         everything: the release build, the tests and the Windows cross build
#   scripts/install-deps.sh build   what the release build needs (scripts/build.sh)
set -euo pipefail
group=${1:-all}
case "$group" in all|build) ;; *) echo "usage: $0 [build]"; exit 2 ;; esac

# The release build: the library, its example and its benchmarks.
build_packages=(
  # the tools (ccache keeps compiled objects between runs)
  cmake ninja-build g++ pkg-config ccache
  # the software codecs
  libopus-dev librav1e-dev
  # the Vulkan headers (Vulkan Video declarations) and loader
  libvulkan-dev
  # the oneVPL declarations (types only: nothing of oneVPL is linked; the runtime is loaded at run time)
  libvpl-dev
  # the audio processor's package, and the crypto library behind 'cenc' decryption
  libwebrtc-audio-processing-dev libssl-dev
  # the benchmarks, and the libavformat and libavcodec readers some of them compare ours with
  libbenchmark-dev libavformat-dev
)

# The tests, the fuzz harnesses and the Windows cross build (scripts/test.sh).
test_packages=(
  # Mesa's software device, which the Vulkan tests use for real on Linux
  mesa-vulkan-drivers
  # the Debian 13 root that the Vulkan tests run in, under its validation layer, and the Windows
  # tests under its wine 10 (scripts/debian13-root.sh)
  mmdebstrap
  # tests and fuzzing (clang + libFuzzer runtime)
  googletest libgtest-dev libgmock-dev clang-14 libclang-rt-14-dev
  # the clang builds' linker, and the symbolizer that names the lines of a sanitizer's report
  lld-14 llvm-14
  # interop oracles: files made by and read back with real tools
  ffmpeg mkvtoolnix oggz-tools opus-tools sox
  # Windows cross build (its tests run under wine in the Debian 13 root: scripts/debian13-root.sh)
  g++-mingw-w64-x86-64-posix directx-headers-dev
  # cross-building libopus and rav1e for the Windows DLL (scripts/cross-deps.sh)
  dpkg-dev make nasm rustc cargo libstd-rust-dev-windows librust-rav1e-dev cargo-c
  # and the audio processor's library from its source (autotools)
  autoconf automake libtool patch
)

packages=("${build_packages[@]}")
[ "$group" = build ] || packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
