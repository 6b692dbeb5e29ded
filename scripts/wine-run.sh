#!/usr/bin/env bash
# Runs a Windows program under wine with its exit status; ctest's emulator for the Windows
# build. Uses WINEPREFIX when set (scripts/test-windows.sh sets a private one per run), else
# a prefix of this user's kept under ~/.cache.
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/golden_live/wine"
  mkdir -p "$WINEPREFIX"
fi
# The first program of a prefix starts wine's background services, and they would inherit
# this program's output streams and hold them open long after it ends (a caller reading
# them to their end would wait for good). Start them here first, detached from our streams,
# unless the caller already has (test-windows.sh).
if [ "${GOLDEN_LIVE_WINE_WARM:-}" != 1 ]; then
  wineserver -p 60 </dev/null >/dev/null 2>&1 || true
  wineboot </dev/null >/dev/null 2>&1 || true
fi
exec wine "$@"
