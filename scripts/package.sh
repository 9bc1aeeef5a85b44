#!/usr/bin/env bash
# Makes the Debian package from a configured build folder and checks it:
# lists what it holds, runs lintian on it (any error fails), checks that every
# tool has its manual page, unpacks it into a temporary folder and runs the
# tools from there (each one's --version; ondeck-host loading the injected
# library from the unpacked lib/ondeck).
#
#   scripts/package.sh                    from build/test (what scripts/test.sh built)
#   scripts/package.sh --build-dir DIR    from another build folder
#
# Installs lintian and file when they are missing and it runs as root.
# Leaves the .deb in the build folder. Exits non-zero on any failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/option_value.sh"
build_dir="$root/build/test"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$(option_value "$@"); shift ;;
    --build-dir=*) build_dir="${1#--build-dir=}" ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
[ -f "$build_dir/CPackConfig.cmake" ] ||
  { echo "no configured build in $build_dir (run scripts/test.sh first)" >&2; exit 1; }
. "$here/deps.sh"
ensure_package_tools

cd "$build_dir"
rm -f ondeck_*.deb
cpack -G DEB >cpack.log || { cat cpack.log >&2; exit 1; }
deb=$(ls ondeck_*.deb)
echo "== $build_dir/$deb"
dpkg-deb --field "$deb"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"

tools=(ondeck ondeck-host ondeck-post ondeck-receiver)
for tool in "${tools[@]}"; do
  echo "$contents" | grep -q " ./usr/share/man/man1/$tool.1.gz$" ||
    { echo "the package has no manual page for $tool (is help2man installed?)" >&2; exit 1; }
done
echo "every tool has its manual page"

# Every tag lintian gives, with its kind (E: error, W: warning, I: info, ...);
# only errors fail. The warning about running as root says nothing of the
# package.
echo "== lintian $deb"
lintian_status=0
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" >lintian.log 2>&1 ||
  lintian_status=$?
grep -v "running with root privileges is not recommended" lintian.log || true
summary=$(awk '/^E: /{e++} /^W: /{w++} /^I: /{i++}
  END {printf "%d errors, %d warnings, %d notes", e, w, i}' lintian.log)
echo "lintian: $summary"
[ "$lintian_status" -eq 0 ] || { echo "lintian found errors in $deb" >&2; exit 1; }

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
"$unpacked/usr/bin/ondeck-receiver" --help >/dev/null
for tool in "${tools[@]}"; do
  "$unpacked/usr/bin/$tool" --version | grep -q "^$tool (Ondeck) " ||
    { echo "$tool --version does not say its version" >&2; exit 1; }
done
echo "ondeck-receiver --help and every tool's --version run from the unpacked tree"
report=$(PLATFORM_ROOT="$unpacked" "$unpacked/usr/bin/ondeck-host" --app com.spotify.client --report 2>&1) ||
  { echo "$report" >&2; echo "ondeck-host found no injected library in the unpacked tree" >&2; exit 1; }
echo "$report" | grep -q "loaded $unpacked/usr/lib/ondeck/libOndeckClients.so" ||
  { echo "$report" >&2; echo "ondeck-host did not load the unpacked library" >&2; exit 1; }
echo "ondeck-host loads the injected library from the unpacked lib/ondeck"
