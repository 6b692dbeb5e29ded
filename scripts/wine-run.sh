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
exec wine "$@"
