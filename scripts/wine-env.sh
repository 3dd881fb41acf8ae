# Sourced by the scripts that run Windows programs: one Wine prefix per
# checkout and width. COMOBJS_WINE_ARCH=win64 selects the 64-bit prefix
# (build/wineprefix64), which runs programs of both widths: "$COMOBJS_WINE"
# starts 64-bit programs (and system32's regsvr32, cscript, reg),
# "$COMOBJS_WINE32" 32-bit ones (syswow64's). In the 32-bit prefix both are
# plain wine.
COMOBJS_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${COMOBJS_WINE_ARCH:-win32}" = win64 ]; then
    export WINEPREFIX="${COMOBJS_WINEPREFIX64:-$COMOBJS_ROOT/build/wineprefix64}"
    export WINEARCH=win64
    COMOBJS_WINE=/usr/lib/wine/wine64
else
    export WINEPREFIX="${WINEPREFIX:-$COMOBJS_ROOT/build/wineprefix}"
    export WINEARCH=win32
    COMOBJS_WINE=wine
fi
COMOBJS_WINE32=wine
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export LANG=C.UTF-8
export DISPLAY=
comobjs_wine_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$(dirname "$WINEPREFIX")"
        # Several ctest jobs may start at once: one makes the prefix, the others wait.
        ( flock 9; [ -f "$WINEPREFIX/system.reg" ] || "$COMOBJS_WINE" wineboot -i </dev/null >/dev/null 2>&1 9>&-; wineserver -w 9>&- ) \
            9>"$WINEPREFIX.lock"
    fi
    # Start the server and Wine's services detached from our output: started
    # by a test, they would inherit its pipes and keep ctest waiting for them.
    # (A second wineserver for the same prefix just exits.) The lock's file
    # descriptor is closed for them, or the server would hold the lock.
    ( flock 9; wineserver -p30 </dev/null >/dev/null 2>&1 9>&- || true
      "$COMOBJS_WINE" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true ) 9>"$WINEPREFIX.lock"
}
# The Windows form of an absolute Linux path: Wine's drive Z: is the root
# (what winepath -w prints, without starting a Wine process).
comobjs_winpath() {
    local p
    p="$(realpath -m "$1")"
    printf 'Z:%s\n' "${p//\//\\}"
}
