#!/usr/bin/env bash
# A Debian 13 root for the test programs that need Debian 13's packages (the Khronos validation
# layer that knows the final video-encode extensions and AV1 needs its newer C library; wine 10,
# which runs the Windows test programs with its H.264 encoder transform). The
# root is made with mmdebstrap from this machine's own apt sources with the suite renamed, and
# kept in ~/.cache/tavrinel-debian13/ under a key made of the exact versions of every package it
# holds: a changed package set, or a new version of any of its packages, makes a new root.
#
#   scripts/debian13-root.sh make       make the root unless the cache has it; prints its path
#   scripts/debian13-root.sh run CMD..  runs CMD inside the root (making it first if needed),
#                                       as root, with the checkout bind-mounted at its own path
#                                       and the current folder kept; TAVRINEL_DEBIAN13_SHARE
#                                       names further folders of this machine (colon-separated)
#                                       that the command sees, read-only, at their own paths
#
# The command runs in private mount and process namespaces: every mount made for it, and every
# process it left, goes away with it however it ends. The root is mounted read-only there.
set -euo pipefail
shopt -s inherit_errexit

checkout=$(cd "$(dirname "$0")/.." && pwd)
script="$checkout/scripts/debian13-root.sh"
suite=trixie
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tavrinel-debian13"

# What the root holds. One line per package group; a package added here makes a new root.
packages=(
  # the validation layer, the loader and Mesa's software device (lavapipe)
  vulkan-validationlayers libvulkan1 mesa-vulkan-drivers
  # the test programs' own libraries, and ffprobe/ffmpeg, which some tests read their files with
  libstdc++6 libgcc-s1 libopus0 libssl3t64 ffmpeg
  # the sanitizer runtimes
  libasan8 libubsan1
  # wine 10, which judges the Windows test programs (scripts/test-windows.sh), with the GStreamer
  # plugins behind its Media Foundation transforms (OpenH264 for its H.264 encoder), and the
  # virtual display and test runner it needs there
  wine wine64 wine64-preloader gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-libav xvfb xauth cmake
)
# Libraries the test programs link that Debian 13 has only in newer major versions: copied from
# this machine into /usr/local/lib of the root.
host_libraries=(
  /usr/lib/x86_64-linux-gnu/librav1e.so.0
  /usr/lib/x86_64-linux-gnu/libwebrtc_audio_processing.so.1
)

die() { echo "debian13-root: $*" >&2; exit 1; }

# This machine's Debian sources as one-line entries, with the suite's codename changed to the
# new one (bookworm, bookworm-updates, bookworm-security become trixie, ...). Sources of other
# suites (other vendors' archives) are left out.
suite_sources() {
  local host
  host=$(. /etc/os-release && echo "$VERSION_CODENAME")
  [ -n "$host" ] || die "this machine's release has no codename"
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || die "no apt sources on this machine"
  awk -v host="$host" -v new="$suite" '
    function emit(types, uris, suites, comps, signed,   t, u, s, nt, nu, ns, i, j, k, opt, renamed) {
      nt = split(types, t, " "); nu = split(uris, u, " "); ns = split(suites, s, " ")
      opt = signed != "" ? "[signed-by=" signed "] " : ""
      for (i = 1; i <= nt; i++) {
        if (t[i] != "deb") continue
        for (j = 1; j <= nu; j++) for (k = 1; k <= ns; k++) {
          if (s[k] != host && index(s[k], host "-") != 1) continue
          renamed = new substr(s[k], length(host) + 1)
          print "deb " opt u[j] " " renamed " " comps
        }
      }
    }
    function flush() {
      if (types != "" && enabled != "no") emit(types, uris, suites, comps, signed)
      types = uris = suites = comps = signed = ""; enabled = "yes"
    }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      if ($0 ~ /^#/) next
      key = tolower($1); val = $0; sub(/^[^:]*:[ \t]*/, "", val)
      if (key == "types:") types = val
      else if (key == "uris:") uris = val
      else if (key == "suites:") suites = val
      else if (key == "components:") comps = val
      else if (key == "signed-by:") signed = val
      else if (key == "enabled:") enabled = tolower(val)
      next
    }
    FNR == 1 { flush() }
    /^[ \t]*deb[ \t]/ {
      line = $0; opts = ""
      if (match(line, /\[[^]]*\]/)) { opts = substr(line, RSTART + 1, RLENGTH - 2); line = substr(line, 1, RSTART - 1) substr(line, RSTART + RLENGTH) }
      n = split(line, w, " "); signed = ""
      if (match(opts, /signed-by=[^ ]+/)) signed = substr(opts, RSTART + 10, RLENGTH - 10)
      comps = ""; for (i = 4; i <= n; i++) comps = comps (i > 4 ? " " : "") w[i]
      emit("deb", w[2], w[3], comps, signed); signed = ""
    }
    END { flush() }
  ' "${files[@]}"
}

# The exact versions of every package the root will hold, resolved against the suite's current
# package lists (kept in the cache, so a later run fetches only what changed).
resolve_versions() {
  local sources=$1 state="$cache/apt"
  mkdir -p "$state/lists/partial" "$state/archives/partial"
  : >"$state/status"
  local opts=(-o Dir::Etc::SourceList="$sources" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts=/dev/null
    -o Dir::State::Lists="$state/lists" -o Dir::State::Status="$state/status"
    -o Dir::Cache="$state" -o Dir::Cache::Archives="$state/archives"
    -o APT::Architecture="$(dpkg --print-architecture)" -o APT::Architectures::=
    -o APT::Install-Recommends=false -o APT::Sandbox::User=root -o Debug::NoLocking=true)
  apt-get "${opts[@]}" -qq update >&2
  apt-get "${opts[@]}" -s install '?essential' "${packages[@]}" | awk '/^Inst /{print $2, $3}' | sort
}

make_root() {
  mkdir -p "$cache"
  exec 9>"$cache/lock"
  flock 9
  local sources="$cache/sources.list"
  suite_sources >"$sources"
  [ -s "$sources" ] || die "no Debian source on this machine to take the $suite suite from"
  local versions key
  versions=$(resolve_versions "$sources")
  key=$( { cat "$script" "$sources"; echo "$versions"; sha256sum "${host_libraries[@]}"; } | sha256sum | cut -c1-16)
  local root="$cache/root-$key"
  if [ ! -f "$root/.complete" ]; then
    echo "debian13-root: making $root" >&2
    rm -rf --one-file-system "$root" "$root.partial"
    mapfile -t lines <"$sources"
    local include
    include=$(IFS=,; echo "${packages[*]}")
    # In a mount namespace of its own: what mmdebstrap mounts inside the new root while it
    # installs goes away with it, even when it is stopped. dpkg writes without syncing each file:
    # a root cut short is never marked complete and is made again, and the syncs would stall the
    # compilers' disk writes beside it.
    unshare --mount --propagation private mmdebstrap --quiet --mode=root --format=directory --variant=essential --include="$include" \
      --dpkgopt=force-unsafe-io --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/doc/*' \
      --dpkgopt='path-exclude=/usr/share/locale/*' \
      "$suite" "$root.partial" "${lines[@]}" >&2
    mkdir -p "$root.partial/usr/local/lib"
    cp -L "${host_libraries[@]}" "$root.partial/usr/local/lib/"
    chroot "$root.partial" ldconfig
    touch "$root.partial/.complete"
    mv "$root.partial" "$root"
    # Roots of earlier keys are of no further use.
    for old in "$cache"/root-*; do
      [ "$old" = "$root" ] || rm -rf --one-file-system "$old"
    done
  fi
  flock -u 9
  echo "$root"
}

# Inside the private mount and process namespaces: the mounts the command needs, then the
# command. The trap takes them down again on any way out; the namespaces would drop them, and end
# every process left inside, anyway when this process ends.
mounted=()
child=
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  mounted=()
}
# A stop: the command has five seconds to end; whatever is left then ends with this process, the
# namespace's first.
stop_command() {
  kill -TERM "$child" 2>/dev/null || true
  local i
  for ((i = 0; i < 50; i++)); do
    kill -0 "$child" 2>/dev/null || break
    sleep 0.1
  done
  exit "$1"
}
in_namespace() {
  local root=$1 dir=$2; shift 2
  trap unmount_all EXIT
  mount --make-rprivate /
  mount --bind "$root" "$root"; mounted+=("$root")
  mount -t proc proc "$root/proc"; mounted+=("$root/proc")
  mount --rbind /dev "$root/dev"; mounted+=("$root/dev")
  mount --rbind /sys "$root/sys"; mounted+=("$root/sys")
  mount -t tmpfs tmpfs "$root/tmp"; mounted+=("$root/tmp")
  mkdir -p "$root/tmp/home"
  # The checkout's mount point (left in the cached root: empty folders only), then the root
  # itself read-only, so nothing the command does changes the cached copy.
  mkdir -p "$root$checkout"
  local shared=() folder
  IFS=: read -r -a shared <<<"${TAVRINEL_DEBIAN13_SHARE:-}"
  for folder in "${shared[@]}"; do [ -n "$folder" ] && mkdir -p "$root$folder"; done
  mount -o remount,bind,ro "$root"
  mount --rbind "$checkout" "$root$checkout"; mounted+=("$root$checkout")
  for folder in "${shared[@]}"; do
    [ -n "$folder" ] || continue
    mount --rbind "$folder" "$root$folder"; mounted+=("$root$folder")
    mount -o remount,bind,ro "$root$folder"
  done
  HOME=/tmp/home TMPDIR=/tmp chroot "$root" /bin/sh -c 'cd "$1" && shift && exec "$@"' sh "$dir" "$@" &
  child=$!
  trap 'stop_command 130' INT
  trap 'stop_command 143' TERM
  local status=0
  wait "$child" || status=$?
  return "$status"
}

case "${1:-}" in
  make)
    make_root
    ;;
  run)
    shift
    [ $# -gt 0 ] || die "run needs a command"
    # TAVRINEL_DEBIAN13_ROOT: a root that `make` just printed, which is then not looked up again.
    root=${TAVRINEL_DEBIAN13_ROOT:-}
    if [ -z "$root" ] || [ ! -f "$root/.complete" ]; then
      root=$(make_root)
    fi
    dir=$PWD
    case "$dir/" in "$checkout"/*) ;; *) die "run from inside the checkout ($checkout)" ;; esac
    # unshare holds off INT and TERM while its child runs: a stop is passed to the namespace's
    # first process, whose trap ends the command and takes the mounts down. When that process
    # ends, the kernel ends every other process of the namespace.
    unshare --mount --pid --fork --kill-child --propagation private "$script" --in-namespace "$root" "$dir" "$@" &
    namespace=$!
    stop() {
      local first
      for first in $(cat "/proc/$namespace/task/$namespace/children" 2>/dev/null); do kill -TERM "$first" 2>/dev/null || true; done
      wait "$namespace" 2>/dev/null || true
      exit "$1"
    }
    trap 'stop 130' INT
    trap 'stop 143' TERM
    status=0
    wait "$namespace" || status=$?
    exit "$status"
    ;;
  --in-namespace)
    shift
    in_namespace "$@"
    ;;
  *)
    echo "usage: $0 make | run COMMAND..." >&2
    exit 2
    ;;
esac
