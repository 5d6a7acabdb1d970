#!/usr/bin/env bash
# Configuring a built tree again, with nothing changed, must leave it up to
# date: the build after it compiles and links nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
cmake -S . -B "$dir" >/dev/null
out=$(cmake --build "$dir" 2>&1)
if ! grep -q '^ninja: no work to do' <<<"$out"; then
  echo "A second configure of $dir left work for the build:" >&2
  head -20 <<<"$out" >&2
  exit 1
fi
echo "A second configure of $dir leaves the build up to date."
