#!/usr/bin/env bash
# Runs the demo on a fresh machine: installs the Debian packages that are
# missing, builds the product, the simulated apps and the tools (Release), and
# runs `ondeck demo` with the arguments given.
#
#   scripts/demo.sh                           every app
#   scripts/demo.sh --app com.spotify.client  one app
#   scripts/demo.sh --out /tmp/demo           keep artwork and logs there
#
# Set ONDECK_BUILD_DIR to build somewhere other than build/release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/deps.sh"
ensure_packages

build_dir="${ONDECK_BUILD_DIR:-$root/build/release}"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DONDECK_TESTS=OFF -DONDECK_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs" >/dev/null
exec "$build_dir/bin/ondeck" demo "$@"
