#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quorvane through the command
# users start: it puts the supplied notes in the user's data directory when
# none are there and runs the program in that directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$top/build}
"$top/scripts/setup.sh"
"$top/scripts/build.sh" quorvane-launcher
exec "$build/bin/quorvane"
