#!/usr/bin/env bash
# Runs one example script under Wine's cscript with the module and the
# script companion registered in the project's prefix, and checks what it
# prints. cscript ends with 0 on an uncaught script error, so the output
# itself has to show that the script ran to its end.
set -u
dll="$(realpath "$1")"
companion="$(realpath "$2")"
script="$(realpath "$3")"
. "$(dirname "$0")/../../scripts/wine-env.sh"
comobjs_wine_prefix
"$COMOBJS_WINE" regsvr32 /s "$(comobjs_winpath "$dll")" || { echo "regsvr32 of the module failed"; exit 1; }
"$COMOBJS_WINE" regsvr32 /s "$(comobjs_winpath "$companion")" || { echo "regsvr32 of the companion failed"; exit 1; }
out="$("$COMOBJS_WINE" cscript //nologo "$(comobjs_winpath "$script")" 2>&1 | tr -d '\r')"
printf '%s\n' "$out"
status=0
# Lines the example scripts print on the example catalogue, each whole.
while IFS= read -r line; do
    if ! printf '%s\n' "$out" | grep -qxF -- "$line"; then
        echo "MISSING: $line"
        status=1
    fi
done <"$(dirname "$0")/list_catalogue.expected"
[ "$(printf '%s\n' "$out" | tail -1)" = "done" ] || { echo "the script did not reach its end"; status=1; }
exit "$status"
