#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks
# need; does nothing when they are all there already. With --fuzz, also
# clang's libFuzzer for scripts/fuzz.sh.
set -euo pipefail

packages=(
  cmake g++ make pkg-config ca-certificates
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-svg-dev qt6-translations-l10n
  libcurl4-openssl-dev libsqlite3-dev
  libqt6sql6-psql libpq-dev postgresql-15 util-linux
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fortunes-zh tzdata
  mdbtools-dev libwmf-dev libemf2svg-dev fonts-urw-base35
  dpkg-dev file help2man desktop-file-utils appstream lintian xvfb x11-utils
  sqlite3 python3
)
if [ "${1:-}" = --fuzz ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
