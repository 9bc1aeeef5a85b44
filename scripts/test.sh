#!/usr/bin/env bash
# Builds the project and runs the whole test suite through CTest.
#
#   scripts/test.sh                              debug build, all tests
#   scripts/test.sh --sanitize=address,undefined same, under ASan and UBSan
#   scripts/test.sh --sanitize=thread            same, under TSan
#   scripts/test.sh --build-dir DIR              build somewhere else
#   scripts/test.sh -j N                         build and test N at a time
#   scripts/test.sh -- -R Bus                    pass the rest to ctest
#
# Without -j, as many at a time as CMAKE_BUILD_PARALLEL_LEVEL says, else as
# the machine has processors (nproc, which honours OMP_NUM_THREADS).
# Installs missing Debian packages when run as root. Exits non-zero on any failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/option_value.sh"
sanitize=""
build_dir=""
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-}"
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize=*) sanitize="${1#--sanitize=}" ;;
    --build-dir) build_dir=$(option_value "$@"); shift ;;
    --build-dir=*) build_dir="${1#--build-dir=}" ;;
    -j|--jobs) jobs=$(option_value "$@"); shift ;;
    -j*) jobs="${1#-j}" ;;
    --jobs=*) jobs="${1#--jobs=}" ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --) shift; ctest_args=("$@"); break ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
[ -z "$jobs" ] && jobs=$(nproc 2>/dev/null || echo 2)
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "-j takes a number of jobs, not '$jobs'" >&2; exit 2; }
. "$here/deps.sh"
ensure_packages
ensure_test_tools

if [ -z "$build_dir" ]; then
  build_dir="$root/build/test${sanitize:+-${sanitize//,/-}}"
fi
# The benchmarks are built with the plain suite only: they run in Release
# builds, never under sanitizers.
bench=ON
[ -n "$sanitize" ] && bench=OFF
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DONDECK_SANITIZE="$sanitize" -DONDECK_BENCH="$bench" >/dev/null
cmake --build "$build_dir" -j "$jobs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
cd "$build_dir"
ctest --output-on-failure -j "$jobs" --timeout 300 "${ctest_args[@]}"
