#!/usr/bin/env bash
# Installs the Debian packages this project needs when they are missing.
# Usage: scripts/setup.sh [build|test|fuzz]
#   build: what building golden_live needs (default)
#   test:  also what the project's own tests need (clang-19 for the build matrix's clang leg:
#          Debian's default clang 14 lacks std::source_location with this standard library)
#   fuzz:  also what the fuzz targets need
#   windows: also what the Windows cross build and its tests under wine need
set -euo pipefail

profile=${1:-build}
packages=(cmake ninja-build g++ nlohmann-json3-dev)
case "$profile" in
  build) ;;
  test) packages+=(libgtest-dev python3 jq libxml2-utils ncurses-term ncurses-bin util-linux nodejs git
                  clang-19) ;;
  fuzz) packages+=(clang libclang-rt-14-dev libfuzzer-14-dev) ;;
  # The posix thread model of MinGW-w64 is the one with std::thread; googletest is built from
  # Debian's sources for the Windows unit tests.
  windows) packages+=(g++-mingw-w64-x86-64-posix wine wine64 googletest python3) ;;
  *) echo "setup.sh: unknown profile '$profile' (build, test, fuzz or windows)" >&2; exit 2 ;;
esac

# Several of the project's scripts may set up at once (the test and Windows runs, say): one
# installs at a time, and what the other needed is found installed when its turn comes.
lock=/tmp/golden_live-setup.lock
if [ -e "$lock" ] || : >"$lock" 2>/dev/null; then
  exec 9<"$lock"
  flock 9
fi

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# apt itself may be busy (unattended upgrades): the install waits for dpkg's lock, and the
# package list update, which does not, is tried again for up to ten minutes.
apt_update() {
  local tries=0
  until "${sudo_cmd[@]}" apt-get update -qq; do
    ((++tries < 60)) || return 1
    echo "setup.sh: apt is busy; trying again in 10 seconds" >&2
    sleep 10
  done
}
apt_install() {
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "$@"
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup.sh: installing ${missing[*]}"
  apt_update
  apt_install "${missing[@]}"
fi

# The end-to-end report tests read JUnit documents with a JUnit consumer from npm, pinned by
# selftest/e2e/package-lock.json. Debian's nodejs comes without npm; other builds bundle it.
if [ "$profile" = test ]; then
  if ! command -v npm >/dev/null 2>&1; then
    apt_update
    apt_install npm
  fi
  e2e_dir="$(cd "$(dirname "$0")/.." && pwd)/selftest/e2e"
  if [ ! -f "$e2e_dir/node_modules/junit2json/package.json" ]; then
    echo "setup.sh: installing the e2e tests' npm packages"
    (cd "$e2e_dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
