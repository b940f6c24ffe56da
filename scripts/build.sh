#!/usr/bin/env bash
# Builds the release library: build/release/libtavrinel_ffi.so, the headers in include/, and the
# example host programs in build/release/examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release
