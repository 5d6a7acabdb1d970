#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
# Without a display the program starts under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" build/src/app/varnoth "$@"
fi
exec build/src/app/varnoth "$@"
