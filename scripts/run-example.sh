#!/usr/bin/env bash
# The main job: build the module and the catalogue tool for Linux and for
# Windows, list and check the example catalogue with both (the Windows tool
# under Wine), then register the DLL in the project's Wine prefix and run the
# VBScript client against it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/wine-env.sh

catalogue=examples/catalogue/tools.ini
step() { printf '\n=== %s\n' "$*"; }

step "native: configure and build the module and the tool"
cmake --preset native >/dev/null
cmake --build --preset native --target comobjs comobjs-catalogue

step "native: list $catalogue"
build/native/tools/catalogue/comobjs-catalogue list "$catalogue"
step "native: check $catalogue"
build/native/tools/catalogue/comobjs-catalogue check "$catalogue"

step "win32: configure and build the module, the tool and the script companion"
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target comobjs comobjs-catalogue comobjs_catalogues

comobjs_wine_prefix
tool=build/win32/tools/catalogue/comobjs-catalogue.exe
dll="$(winepath -w build/win32/module/comobjs.dll)"
win_catalogue="$(winepath -w "$catalogue")"

step "win32 (Wine): list $catalogue"
wine "$tool" --module "$dll" list "$win_catalogue"
step "win32 (Wine): check $catalogue"
wine "$tool" --module "$dll" check "$win_catalogue"

step "win32 (Wine): register comobjs.dll and the companion, run the VBScript client"
wine regsvr32 /s "$dll"
wine regsvr32 /s "$(winepath -w build/win32/companion/comobjs-catalogues.dll)"
wine cscript //nologo "$(winepath -w examples/scripts/list_catalogue.vbs)" | tr -d '\r'
wineserver -k 2>/dev/null || true
