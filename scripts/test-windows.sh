#!/usr/bin/env bash
# The Windows leg: installs MinGW-w64 and wine when missing, cross-builds everything for
# Windows and runs every Windows test under wine. BUILD_DIR chooses the build directory
# (default build-windows); arguments go to ctest.
#
# Each run gets a private wine prefix in a temporary directory, with its wine server kept
# warm for the whole run and stopped (only that one) at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" windows
build=${BUILD_DIR:-$root/build-windows}
cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/mingw-w64.cmake" \
  -DGOLDEN_LIVE_WERROR=ON -DGOLDEN_LIVE_SELFTESTS=ON >/dev/null
cmake --build "$build"

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/golden-live-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
# Keep the prefix's server up between programs, then start wine's background services once,
# detached from every stream: started by a test's program instead, they would inherit its
# output pipes and hold them open (see wine-run.sh).
wineserver -p
wineboot --init </dev/null >/dev/null 2>&1 || true
export GOLDEN_LIVE_WINE_WARM=1

cd "$build"
# Wine now and then fails to start a process (the new process dies while wine sets it up,
# ERROR_INTERNAL_ERROR 1359): the test then fails with no output at all. A failed test runs
# once more, and both attempts stay in the log, so a real fault still fails twice.
ctest --output-on-failure -j "$(nproc)" --repeat until-pass:2 "$@"
