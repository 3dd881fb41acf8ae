#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's prefix (the ctest
# emulator); COMOBJS_WINE_ARCH=win64 selects the 64-bit prefix and loader.
set -e
. "$(dirname "$0")/wine-env.sh"
comobjs_wine_prefix
exec "$COMOBJS_WINE" "$@"
