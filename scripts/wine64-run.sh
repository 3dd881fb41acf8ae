#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine in the project's 64-bit prefix
# (the ctest emulator of the win64 build).
export COMOBJS_WINE_ARCH=win64
exec "$(dirname "$0")/wine-run.sh" "$@"
