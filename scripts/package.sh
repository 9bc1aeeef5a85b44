#!/usr/bin/env bash
# Makes the Debian package from a configured build folder and checks it:
# lists what it holds, unpacks it into a temporary folder and runs the tools
# from there (ondeck-receiver --help; ondeck-host loading the injected
# library from the unpacked lib/ondeck).
#
#   scripts/package.sh                    from build/test (what scripts/test.sh built)
#   scripts/package.sh --build-dir DIR    from another build folder
#
# Leaves the .deb in the build folder. Exits non-zero on any failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build_dir="$root/build/test"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift ;;
    --build-dir=*) build_dir="${1#--build-dir=}" ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
[ -f "$build_dir/CPackConfig.cmake" ] ||
  { echo "no configured build in $build_dir (run scripts/test.sh first)" >&2; exit 1; }

cd "$build_dir"
rm -f ondeck_*.deb
cpack -G DEB >cpack.log || { cat cpack.log >&2; exit 1; }
deb=$(ls ondeck_*.deb)
echo "== $build_dir/$deb"
dpkg-deb --field "$deb"
dpkg-deb --contents "$deb"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
"$unpacked/usr/bin/ondeck-receiver" --help >/dev/null
echo "ondeck-receiver --help runs from the unpacked tree"
report=$(PLATFORM_ROOT="$unpacked" "$unpacked/usr/bin/ondeck-host" --app com.spotify.client --report 2>&1) ||
  { echo "$report" >&2; echo "ondeck-host found no injected library in the unpacked tree" >&2; exit 1; }
echo "$report" | grep -q "loaded $unpacked/usr/lib/ondeck/libOndeckClients.so" ||
  { echo "$report" >&2; echo "ondeck-host did not load the unpacked library" >&2; exit 1; }
echo "ondeck-host loads the injected library from the unpacked lib/ondeck"
