#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$top/build}
"$top/scripts/setup.sh"
# The installed package's tests reach the maker's site through a web server
# on 127.0.0.1 as the proxy, which can stand in only for a plain http site:
# the tested build is configured with one (the preset "default" of
# CMakePresets.json; the program's own default is https).
cmake --preset default -S "$top" -B "$build" >/dev/null
"$top/scripts/build.sh"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
