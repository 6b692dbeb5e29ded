#!/usr/bin/env bash
# Installs what is missing, builds everything and runs golden_live against the stand-in
# kiv (or the kiv that KIV_BINARY names). Arguments are passed on to golden_live.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" build
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DGOLDEN_LIVE_WERROR=ON -DGOLDEN_LIVE_SELFTESTS=OFF >/dev/null
cmake --build "$build"
exec "$build/tests/golden_live" "$@"
