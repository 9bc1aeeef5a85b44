#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a while,
# starting from its seed corpus (copied, so the tree's corpus stays as it is).
#
#   scripts/fuzz.sh                      every target for 20 s
#   scripts/fuzz.sh --seconds 300        longer
#   scripts/fuzz.sh --build-dir DIR      build somewhere else (default build/fuzz)
#   scripts/fuzz.sh -j N                 build N at a time
#
# Without -j, as many at a time as CMAKE_BUILD_PARALLEL_LEVEL says, else as
# the machine has processors (nproc, which honours OMP_NUM_THREADS).
#
# A resource bomb counts as a failure: each run is limited to 512 MB of
# memory in all and 512 MB in one allocation. Without clang it says so and
# exits 0. Exits non-zero when a target finds a crash, a leak or a bomb; the
# input that did it is left in the run folder, which it names.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/option_value.sh"
seconds=20
build_dir="$root/build/fuzz"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-}"
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$(option_value "$@"); shift ;;
    --seconds=*) seconds="${1#--seconds=}" ;;
    --build-dir) build_dir=$(option_value "$@"); shift ;;
    --build-dir=*) build_dir="${1#--build-dir=}" ;;
    -j|--jobs) jobs=$(option_value "$@"); shift ;;
    -j*) jobs="${1#-j}" ;;
    --jobs=*) jobs="${1#--jobs=}" ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "fuzz: clang is not installed; the fuzz targets are not run" >&2
  exit 0
fi
. "$here/deps.sh"
ensure_packages

[ -z "$jobs" ] && jobs=$(nproc 2>/dev/null || echo 2)
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "-j takes a number of jobs, not '$jobs'" >&2; exit 2; }
CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DONDECK_FUZZ=ON -DONDECK_BENCH=OFF >/dev/null
targets=(fuzz_plist_reader fuzz_bus_message_decoder fuzz_ipc_call_user_info)
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"

# AddressSanitizer keeps freed memory aside to catch its use after free, by
# default up to 256 MB of it; that would count against the memory limit
# above as if one input had used it. A smaller reserve still catches such
# uses, and leaves the limit to the inputs. Options given by the caller win.
export ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

runs=$(mktemp -d "${TMPDIR:-/tmp}/ondeck-fuzz.XXXXXX")
failed=0
for target in "${targets[@]}"; do
  corpus="$runs/$target"
  mkdir -p "$corpus"
  seeds="$root/fuzz/$(echo "${target#fuzz_}" | cut -d_ -f1)/corpus"
  if [ -d "$seeds" ]; then cp -r "$seeds/." "$corpus/"; fi
  echo "fuzz: $target for ${seconds} s"
  if ! (cd "$runs" && "$build_dir/bin/$target" -max_total_time="$seconds" \
        -rss_limit_mb=512 -malloc_limit_mb=512 -print_final_stats=1 "$corpus" \
        >"$runs/$target.log" 2>&1); then
    echo "fuzz: $target failed; see $runs/$target.log and the input beside it" >&2
    tail -n 30 "$runs/$target.log" >&2
    failed=1
  else
    grep -E '^stat::number_of_executed_units' "$runs/$target.log" | sed "s/^/fuzz: $target /" || true
  fi
done
[ "$failed" -eq 0 ] && rm -rf "$runs"
exit "$failed"
