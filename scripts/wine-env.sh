# Sourced by the scripts that run Windows programs: one Wine prefix per checkout.
COMOBJS_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$COMOBJS_ROOT/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win32
export LANG=C.UTF-8
export DISPLAY=
comobjs_wine_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$(dirname "$WINEPREFIX")"
        # Several ctest jobs may start at once: one makes the prefix, the others wait.
        ( flock 9; [ -f "$WINEPREFIX/system.reg" ] || wine wineboot -i </dev/null >/dev/null 2>&1 9>&-; wineserver -w 9>&- ) \
            9>"$WINEPREFIX.lock"
    fi
    # Start the server and Wine's services detached from our output: started
    # by a test, they would inherit its pipes and keep ctest waiting for them.
    # (A second wineserver for the same prefix just exits.) The lock's file
    # descriptor is closed for them, or the server would hold the lock.
    ( flock 9; wineserver -p30 </dev/null >/dev/null 2>&1 9>&- || true
      wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true ) 9>"$WINEPREFIX.lock"
}
