#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test of the project.
# BUILD_DIR chooses the build directory; SANITIZE=address,undefined or SANITIZE=thread
# builds and tests with sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" test
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DGOLDEN_LIVE_WERROR=ON -DGOLDEN_LIVE_SELFTESTS=ON \
  -DGOLDEN_LIVE_SANITIZE="${SANITIZE:-}" >/dev/null
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
