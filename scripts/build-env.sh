# Sourced by the build scripts: every build compiles through ccache (its cache in
# ~/.cache/ccache) with paths taken relative to the checkout, so a new checkout of unchanged
# sources compiles almost nothing; unity_flags compile each target in batches of 16 files, which
# parse the system and Windows headers once per batch instead of once per file.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
unity_flags=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16)
