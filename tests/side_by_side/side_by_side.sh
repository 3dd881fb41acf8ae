#!/usr/bin/env bash
# Both widths side by side in the project's 64-bit prefix: the 32-bit module
# registered with syswow64's regsvr32, the 64-bit one with system32's. Then
# the 32-bit and the 64-bit cscript each create every class by ProgID and run
# the script examples on the example catalogue; unregistering either width
# leaves the other's registration whole.
# Usage: side_by_side.sh DLL64 COMPANION64 DLL32 COMPANION32 REGISTRY_VIEWS_EXE EXAMPLES_DIR
# Exits 77 (a skip) when the 32-bit build is missing and
# COMOBJS_REQUIRE_SIDE_BY_SIDE is not set.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
export COMOBJS_WINE_ARCH=win64
. "$here/../../scripts/wine-env.sh"
for f in "$3" "$4"; do
    if [ ! -f "$f" ]; then
        echo "the 32-bit build is missing ($f): build the win32 preset first"
        [ -n "${COMOBJS_REQUIRE_SIDE_BY_SIDE:-}" ] && exit 1
        exit 77
    fi
done
comobjs_wine_prefix
dll64="$(comobjs_winpath "$1")"; companion64="$(comobjs_winpath "$2")"
dll32="$(comobjs_winpath "$3")"; companion32="$(comobjs_winpath "$4")"
views="$5"
examples="$6"
wine64="$COMOBJS_WINE"  # system32: regsvr32, cscript of 64-bit Windows
wine32="$COMOBJS_WINE32"  # syswow64: the 32-bit ones
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
run() { "$@" </dev/null 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
regsvr() {  # WINE [/u] DLL
    local wine="$1"; shift
    "$wine" regsvr32 /s "$@" </dev/null >/dev/null 2>&1 || fail "regsvr32 $*"
}
views() {  # LABEL PATH32|- PATH64|-
    local out
    out="$(run "$wine64" "$views" "$2" "$3")"
    if [ "$(printf '%s\n' "$out" | tail -1)" != "END 0" ]; then
        printf '%s\n' "$out" | grep -v '^ok '
        fail "registry after: $1"
    else
        echo "ok registry after: $1"
    fi
}
# A script run in one width's cscript must reach its END 0 line (cscript
# exits 0 on an uncaught script error) and run in a host of that width.
script_classes() {  # LABEL WINE ARCH
    local out
    out="$(run "$2" cscript //nologo "$(comobjs_winpath "$here/create_every_class.vbs")")"
    printf '%s\n' "$out" | grep -v '^ok '
    printf '%s\n' "$out" | grep -qx "host $3" || fail "$1: cscript is not a $3 host"
    [ "$(printf '%s\n' "$out" | tail -1)" = "END 0" ] || fail "$1: every class by ProgID"
}
script_example() {  # LABEL WINE SCRIPT
    local out line ok=1
    out="$(run "$2" cscript //nologo "$(comobjs_winpath "$examples/$3")")"
    while IFS= read -r line; do
        printf '%s\n' "$out" | grep -qxF -- "$line" || { echo "MISSING: $line"; ok=0; }
    done <"$here/../tools/list_catalogue.expected"
    [ "$(printf '%s\n' "$out" | tail -1)" = "done" ] || { echo "$3 did not reach its end"; ok=0; }
    [ "$ok" = 1 ] || { printf '%s\n' "$out"; fail "$1: $3"; }
}

regsvr "$wine64" "$dll64"; regsvr "$wine64" "$companion64"
regsvr "$wine32" "$dll32"; regsvr "$wine32" "$companion32"
views "both registered" "$dll32" "$dll64"
for width in 64 32; do
    if [ "$width" = 64 ]; then wine="$wine64" arch=AMD64; else wine="$wine32" arch=x86; fi
    script_classes "$width-bit" "$wine" "$arch"
    script_example "$width-bit" "$wine" list_catalogue.vbs
    script_example "$width-bit" "$wine" list_catalogue.js
done

regsvr "$wine32" /u "$dll32"
views "the 32-bit module unregistered" - "$dll64"
regsvr "$wine32" "$dll32"
regsvr "$wine64" /u "$dll64"
views "the 64-bit module unregistered" "$dll32" -

# Leave the prefix as the other win64 tests expect it: the 64-bit module only.
regsvr "$wine64" "$dll64"
regsvr "$wine32" /u "$dll32"; regsvr "$wine32" /u "$companion32"
# The companion's ProgID is shared by both widths: the 64-bit one still works.
script_example "64-bit, the 32-bit companion unregistered" "$wine64" list_catalogue.vbs
echo "END $failures"
[ "$failures" -eq 0 ]
