#!/usr/bin/env bash
# Runs one example script under Wine's cscript with the module and the
# example loader registered in the project's prefix, and checks what it
# prints. cscript ends with 0 on an uncaught script error, so the output
# itself has to show that the script ran to its end.
set -u
dll="$(realpath "$1")"
loader="$(realpath "$2")"
script="$(realpath "$3")"
. "$(dirname "$0")/../../scripts/wine-env.sh"
comobjs_wine_prefix
"$COMOBJS_WINE" regsvr32 /s "$(comobjs_winpath "$dll")" || { echo "regsvr32 of the module failed"; exit 1; }
"$COMOBJS_WINE" regsvr32 /s "$(comobjs_winpath "$loader")" || { echo "regsvr32 of the loader failed"; exit 1; }
out="$("$COMOBJS_WINE" cscript //nologo "$(comobjs_winpath "$script")" 2>&1 | tr -d '\r')"
printf '%s\n' "$out"
status=0
expect() {
    if ! printf '%s\n' "$out" | grep -qxF -- "$1"; then
        echo "MISSING: $1"
        status=1
    fi
}
expect "Collection Scanner tools: 4 entries"
expect "  7  Scan document  (C:\\Program Files\\Brakt\\Scan\\scan.exe /source:feeder \"/profile=Office;Colour\")"
expect "  21  Clean scanner glass  (C:\\Program Files\\Brakt\\Service\\clean.exe /glass /quiet)"
expect "Item(1).DisplayTitle = Scan a document"
expect "Item(2).DisplayTitle = Scan a photo"
expect "IDFind(8): Scan photo - Place the photo face down on the glass. / Close the lid, then press Start."
expect "NameFind(\"Copy settings\"): ID 12, ModuleID 33, VuvedID 2"
expect "IDFind(999): no such entry"
[ "$(printf '%s\n' "$out" | tail -1)" = "done" ] || { echo "the script did not reach its end"; status=1; }
exit "$status"
