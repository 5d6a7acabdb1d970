#!/usr/bin/env bash
# Configures and builds into build/ (never into the tree).
#
# `scripts/build.sh release` builds every target as a release is built (-O3)
# into build-release/ instead, a warning failing the build: GCC inlines the
# standard library's string code far deeper at -O3 than at the -O2 of build/
# and warns there of things build/ never sees. It is a second full build, so
# CI leaves it out; run it before a release and after changing code that
# builds text.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
type=RelWithDebInfo
werror=()
# VARNOTH_WERROR=1 (the CI's run sets it) makes any compiler warning fail the build.
if [ "${VARNOTH_WERROR:-}" = 1 ]; then
  werror=(-DVARNOTH_WERROR=ON)
fi
if [ "${1:-}" = release ]; then
  dir=build-release
  type=Release
  werror=(-DVARNOTH_WERROR=ON)
fi
launcher=()
if command -v ccache >/dev/null 2>&1; then
  # Compiler cache where installed: checkouts in other folders share it.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$dir/CMakeCache.txt" ] || ((${#werror[@]})); then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "${werror[@]}"
fi
cmake --build "$dir" --parallel "$(nproc)"
