#!/usr/bin/env bash
# Runs the demo on a fresh machine: installs the Debian packages that are
# missing, builds the product, the simulated apps and the tools (Release;
# the build shows its progress), and runs `ondeck demo` with the arguments
# given.
#
#   scripts/demo.sh                           every app
#   scripts/demo.sh --app com.spotify.client  one app
#   scripts/demo.sh --serve                   with the live web page, until Ctrl-C
#   scripts/demo.sh --out /tmp/demo           keep artwork and logs there
#   scripts/demo.sh -j 2 ...                  build 2 at a time
#
# Without -j, the build runs as many jobs as CMAKE_BUILD_PARALLEL_LEVEL says,
# else as the machine has processors. Set ONDECK_BUILD_DIR to build somewhere
# other than build/release.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/option_value.sh"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-}"
demo_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -j|--jobs) jobs=$(option_value "$@"); shift ;;
    -j*) jobs="${1#-j}" ;;
    --jobs=*) jobs="${1#--jobs=}" ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) demo_args+=("$1") ;;
  esac
  shift
done
[ -z "$jobs" ] && jobs=$(nproc 2>/dev/null || echo 2)
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "-j takes a number of jobs, not '$jobs'" >&2; exit 2; }
. "$here/deps.sh"
ensure_packages

build_dir="${ONDECK_BUILD_DIR:-$root/build/release}"
echo "building Ondeck in $build_dir with $jobs jobs (the first build takes a few minutes)" >&2
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DONDECK_TESTS=OFF -DONDECK_BENCH=OFF >/dev/null
# Ninja's progress goes to standard error, so that standard output holds
# the demo's timeline alone.
cmake --build "$build_dir" -j "$jobs" >&2
exec "$build_dir/bin/ondeck" demo "${demo_args[@]}"
