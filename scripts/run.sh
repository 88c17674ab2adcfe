#!/usr/bin/env bash
# Installs what is missing, builds, puts the supplied note database in the
# user's data directory when none is there, and starts the program there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$top/build}
"$top/scripts/setup.sh"
"$top/scripts/build.sh" quorvane supplied_database
data=${XDG_DATA_HOME:-$HOME/.local/share}/quorvane
mkdir -p "$data"
if [ ! -e "$data/秘书.mdb" ]; then
  cp "$build/秘书.mdb" "$data/秘书.mdb"
fi
cd "$data"
exec "$build/quorvane"
