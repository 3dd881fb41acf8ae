#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's prefix (the ctest
# emulator); COMOBJS_WINE_ARCH=win64 selects the 64-bit prefix and loader.
#
# The program's output reaches ours through a file that `tail` follows until
# the program ends. Processes it starts (Wine's desktop, when none is up)
# inherit its output and outlive it: holding ctest's pipe, they would keep
# the test's slot taken until the last Wine program of the run has ended.
set -e
. "$(dirname "$0")/wine-env.sh"
comobjs_wine_prefix
out="$(mktemp "${TMPDIR:-/tmp}/comobjs-wine-output.XXXXXX")"
exec 4>"$out" 5<"$out"
rm -f "$out"
# The script's process id is the program's after the exec below.
tail -s 0.05 --pid=$$ -c +1 -f <&5 4>&- 5<&- &
exec 5<&-
exec "$COMOBJS_WINE" "$@" >&4 2>&4 4>&-
