#!/usr/bin/env bash
# The main job: build the module, register it in the project's Wine prefix
# and run a script client against it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/wine-env.sh
comobjs_wine_prefix
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target comobjs
dll="$(winepath -w build/win32/module/comobjs.dll)"
wine regsvr32 /s "$dll"
wine cscript //nologo "$(winepath -w tests/scripts/context_id.vbs)" | tr -d '\r'
wineserver -w || true
