#!/usr/bin/env bash
# Installs what is missing, builds (checking that configuring again rebuilds
# nothing), runs every test, then the fuzzers' short round over their corpora
# (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
scripts/check_rebuild.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@")
scripts/fuzz.sh
