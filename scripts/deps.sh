#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are present.
# Installs the missing ones with apt-get when running as root; otherwise
# names them and fails, so the caller knows what to install.
set -euo pipefail

ondeck_packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsystemd-dev libplist-dev libspng-dev libdeflate-dev libpng-dev zlib1g-dev
  nlohmann-json3-dev libcpp-httplib-dev libcli11-dev
  dbus-daemon dbus-bin
  help2man
)

# What makes the build faster without changing what it makes: lld links the
# test programs in half the time GNU ld takes. Without it the build links
# with the default linker.
ondeck_build_speedups=(
  lld
)

# What scripts/package.sh needs beside the build: `file` (CPack finds the
# programs with it) and lintian, which checks the package.
ondeck_package_tools=(
  file lintian
)

# What the receiver's end-to-end tests drive: a headless browser with its
# driver, and the desktop's MPRIS and D-Bus tools. Without them those tests
# are skipped, saying what is missing.
ondeck_test_tools=(
  chromium chromium-driver python3-selenium
  playerctl systemd
)

ensure_packages() {
  install_packages "${ondeck_packages[@]}" "$@"
  install_packages "${ondeck_build_speedups[@]}" 2>/dev/null ||
    echo "note: ${ondeck_build_speedups[*]} not installed; the build links with the default linker" >&2
}

ensure_package_tools() {
  install_packages "${ondeck_package_tools[@]}"
}

# Installs those of the named packages that are missing (as root), or names
# them and fails.
install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null ||
      { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
  else
    echo "missing Debian packages: ${missing[*]}" >&2
    echo "install them with: sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}

# Installs the test tools like ensure_packages, but a failure only warns:
# the tests that need them skip.
ensure_test_tools() {
  install_packages "${ondeck_test_tools[@]}" ||
    echo "warning: could not install ${ondeck_test_tools[*]}; the browser and MPRIS tests skip" >&2
}
