#!/usr/bin/env bash
# Cross-builds the third-party libraries that tavrinel_ffi.dll carries statically (libopus and
# rav1e's C library) from Debian's own sources and toolchains, into
#   <dir>/opus-<version>/   and   <dir>/rav1e-<version>/   (include/ and lib/ each),
# and the audio processor's library, webrtc-audio-processing, into <dir>/webrtc-audio-processing-
# <version>/ from its source tarball in third_party/ (its checksum checked; TAVRINEL_WEBRTC_APM_SOURCE
# names another copy, and set empty leaves the library out: the DLL's audio processor then answers
# Unavailable).
# A folder that is already complete is kept, so a build folder builds them once; a copy of each
# is kept in a cache outside the checkout as well (TAVRINEL_THIRD_PARTY_CACHE, by default
# ~/.cache/tavrinel-third-party), so a fresh checkout on the same machine, as CI's is, copies
# them instead of building them again.
# Usage: scripts/cross-deps.sh <dir>   (scripts/test-windows.sh passes build/windows/third_party)
set -euo pipefail
cd "$(dirname "$0")/.."

opus_version=1.3.1
opus_debian_version=1.3.1-3
rav1e_version=0.5.1
rav1e_registry=/usr/share/cargo/registry/rav1e-$rav1e_version
host=x86_64-w64-mingw32
jobs=${TAVRINEL_CROSS_JOBS:-$(nproc)}
# Bumped whenever a recipe below changes, so a cached folder made by an older one is rebuilt.
recipe=2
webrtc_apm_version=0.3
webrtc_apm_sha256=c466ff4bacd06b7ceb6d009f469d35803331336670cf128a6d9eac97efc580b1
webrtc_apm_recipe=1

dir=$(realpath -m "${1:?usage: $0 <third-party dir>}")
cache=${TAVRINEL_THIRD_PARTY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavrinel-third-party}
mkdir -p "$dir"

# Whether folder <path> was completed by recipe <n> (by default the shared one).
complete() { [ "$(cat "$1/.complete" 2>/dev/null)" = "${2:-$recipe}" ]; }

# Takes <name> from the cache when the build folder lacks it; answers whether it is there now.
# from_cache <name> [<recipe>]
from_cache() {
  complete "$dir/$1" "${2:-}" && return 0
  complete "$cache/$1" "${2:-}" || return 1
  rm -rf "$dir/$1" && cp -a "$cache/$1" "$dir/$1"
}

# Keeps a copy of a freshly built <name> in the cache; a cache that cannot be written is skipped.
to_cache() {
  mkdir -p "$cache" 2>/dev/null || return 0
  rm -rf "$cache/$1.partial" "$cache/$1" &&
    cp -a "$dir/$1" "$cache/$1.partial" && mv "$cache/$1.partial" "$cache/$1" || true
}

# libopus: Debian's source package through a private deb-src list (the machine's own apt state
# is left alone), built with autotools: the CMake files of this release do not cross-build.
build_opus() {
  local prefix=$dir/opus-$opus_version work=$dir/.work-opus
  from_cache opus-$opus_version && return 0
  echo "cross-building libopus $opus_version"
  rm -rf "$prefix" "$work"
  mkdir -p "$work/sources" "$work/lists/partial" "$work/cache/archives/partial"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$work/sources/$(basename "$f")"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$work/sources/main.list"
  fi
  local apt_opts=(-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$work/sources"
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache"
    -o APT::Sandbox::User=root -qq)
  apt-get "${apt_opts[@]}" update
  (cd "$work" && apt-get "${apt_opts[@]}" source "opus=$opus_debian_version" >/dev/null)
  local src
  src=$(find "$work" -maxdepth 1 -type d -name "opus-$opus_version*" | head -n 1)
  (cd "$src" && ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static \
      --disable-doc --disable-extra-programs CFLAGS="-O2 -D_FORTIFY_SOURCE=0" &&
    make -s -j"$jobs" && make -s install) >"$work/build.log" 2>&1 ||
    { tail -n 40 "$work/build.log"; exit 1; }
  echo $recipe >"$prefix/.complete"
  rm -rf "$work"
  to_cache opus-$opus_version
}

# rav1e's C library: Debian's rustc and cargo (not any other toolchain on PATH), the crates of
# Debian's cargo registry folder offline, and cargo-c for the C library and header.
build_rav1e() {
  local prefix=$dir/rav1e-$rav1e_version work=$dir/.work-rav1e
  from_cache rav1e-$rav1e_version && return 0
  echo "cross-building rav1e $rav1e_version"
  [ -d "$rav1e_registry" ] || { echo "missing $rav1e_registry (librust-rav1e-dev)"; exit 1; }
  rm -rf "$prefix" "$work"
  mkdir -p "$work/cargo-home"
  cp -r "$rav1e_registry" "$work/rav1e"
  # Offline resolution cannot satisfy the dev-dependencies and benches: drop those sections.
  awk '/^\[/ { skip = ($0 ~ /^\[dev-dependencies/ || $0 ~ /^\[\[bench\]\]/) } !skip' \
    "$rav1e_registry/Cargo.toml" >"$work/rav1e/Cargo.toml"
  cat >"$work/cargo-home/config.toml" <<EOF
[source.crates-io]
replace-with = "debian"
[source.debian]
directory = "/usr/share/cargo/registry"
EOF
  (cd "$work/rav1e" &&
    env PATH="/usr/bin:/bin" CARGO_HOME="$work/cargo-home" RUSTC=/usr/bin/rustc \
      CARGO_TARGET_DIR="$work/target" CARGO_BUILD_JOBS="$jobs" \
      CARGO_PROFILE_RELEASE_DEBUG=false CARGO_PROFILE_RELEASE_INCREMENTAL=false \
      /usr/bin/cargo cinstall --offline --release --target x86_64-pc-windows-gnu \
      --no-default-features --features asm,capi --library-type staticlib \
      --dlltool $host-dlltool --prefix "$prefix" --libdir "$prefix/lib") >"$work/build.log" 2>&1 ||
    { tail -n 40 "$work/build.log"; exit 1; }
  rename_rust_builtins "$prefix/lib/librav1e.a" "$work/builtins"
  echo $recipe >"$prefix/.complete"
  rm -rf "$work"
  to_cache rav1e-$rav1e_version
}

# The Rust runtime inside the library defines libgcc's helpers (__divmodti4, ___chkstk_ms, ...)
# with the 128-bit calling convention of Rust's LLVM, which is not GCC's: linked first, they
# would serve our C++ code and answer wrong. Every member of the archive is renamed alike, so
# rav1e keeps its own and our code gets libgcc's.
rename_rust_builtins() {
  local lib=$1 tmp=$2
  mkdir -p "$tmp"
  local members
  members=$($host-ar t "$lib" | grep '^compiler_builtins-')
  (cd "$tmp" && $host-ar x "$lib" $members &&
    $host-nm --defined-only -g $members | awk '$2 == "T" && $3 !~ /^_ZN/ { print $3 }' |
    sort -u | awk '{ print $1 " rav1e_builtin" $1 }' >"$tmp/renames")
  [ -s "$tmp/renames" ] || { echo "no Rust builtins found in $lib"; exit 1; }
  $host-objcopy --redefine-syms="$tmp/renames" "$lib"
}

# webrtc-audio-processing: the release's autotools build with the adjustments mingw-w64 needs
# (scripts/webrtc-audio-processing-mingw.patch), from the tarball extracted into the build folder
# (its source folder may be read-only). The posix-thread compilers, as the project's own code
# uses: both go into one DLL with one C++ runtime.
build_webrtc_apm() {
  local name=webrtc-audio-processing-$webrtc_apm_version
  local default_source=$PWD/third_party/webrtc-audio-processing/$name-ee8cfef.tar.xz
  local prefix=$dir/$name work=$dir/.work-webrtc-apm source=${TAVRINEL_WEBRTC_APM_SOURCE-$default_source}
  local patch_file=$PWD/scripts/webrtc-audio-processing-mingw.patch
  if [ -z "$source" ]; then
    rm -rf "$prefix"
    echo "TAVRINEL_WEBRTC_APM_SOURCE is empty: the Windows DLL goes without the audio processor"
    return 0
  fi
  from_cache $name $webrtc_apm_recipe && return 0
  echo "cross-building webrtc-audio-processing $webrtc_apm_version"
  [ -f "$source" ] || { echo "TAVRINEL_WEBRTC_APM_SOURCE: no file $source"; exit 1; }
  echo "$webrtc_apm_sha256  $source" | sha256sum --check --quiet ||
    { echo "$source is not the expected webrtc-audio-processing $webrtc_apm_version source"; exit 1; }
  rm -rf "$prefix" "$work"
  mkdir -p "$work"
  tar -xJf "$source" -C "$work"
  local src
  src=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name "webrtc-audio-processing-*" | head -n 1)
  (cd "$src" && patch -p1 --quiet <"$patch_file" &&
    autoreconf -fi && ./configure -q --host=$host --prefix="$prefix" --disable-shared \
      --enable-static CC=$host-gcc-posix CXX=$host-g++-posix \
      CFLAGS="-O2 -D_FORTIFY_SOURCE=0" CXXFLAGS="-O2 -D_FORTIFY_SOURCE=0" &&
    make -s -j"$jobs" && make -s install) >"$work/build.log" 2>&1 ||
    { tail -n 40 "$work/build.log"; exit 1; }
  echo $webrtc_apm_recipe >"$prefix/.complete"
  rm -rf "$work"
  to_cache $name
}

build_opus
build_rav1e
build_webrtc_apm
