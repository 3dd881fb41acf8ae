#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's prefix (the ctest emulator).
set -e
. "$(dirname "$0")/wine-env.sh"
comobjs_wine_prefix
exec wine "$@"
