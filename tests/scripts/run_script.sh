#!/usr/bin/env bash
# Runs one script test under Wine's cscript with the module registered in the
# project's prefix. A script prints "END <failures>" as its last line and
# quits with its failure count (cscript exits 0 on an uncaught error, so a
# missing END line is a failure too).
set -u
dll="$(realpath "$1")"
script="$(realpath "$2")"
. "$(dirname "$0")/../../scripts/wine-env.sh"
comobjs_wine_prefix
"$COMOBJS_WINE" regsvr32 /s "$(comobjs_winpath "$dll")" || { echo "regsvr32 failed"; exit 1; }
out="$(cd "$(dirname "$script")" && "$COMOBJS_WINE" cscript //nologo "$(comobjs_winpath "$script")" 2>&1)"
rc=$?
printf '%s\n' "$out" | tr -d '\r'
last="$(printf '%s\n' "$out" | tr -d '\r' | grep -E '^END [0-9]+$' | tail -1)"
if [ -z "$last" ]; then
    echo "script ended without its END line (uncaught script error?)"
    exit 1
fi
[ "$last" = "END 0" ] && [ "$rc" -eq 0 ] && exit 0
exit 1
