#!/usr/bin/env bash
# Load and save of 1,000, 10,000 and 100,000-entry catalogues under Wine,
# through the profile engine and through kernel32 (the engine switched off),
# with the engine's bare parse; prints the figures and their ratios. Then
# what a reader sees while ReplaceFileW and MoveFileExW replace a file, and
# what a freshness check of a file costs.
#
#   bench/wine/run_paths_bench.sh [budget seconds per kernel32 measurement, default 120]
#
# kernel32's times grow with the square of the catalogue; sizes whose
# predicted time passes the budget are extrapolated and marked "~".
# Needs the win32 build (WIN32_BUILD names another build folder). Runs in a
# Wine prefix of its own (PATHS_BENCH_WINEPREFIX, default
# build/wineprefix-paths-bench), so that tests that stop their Wine server
# do not stop it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
win32="${WIN32_BUILD:-$root/build/win32}"
budget="${1:-120}"
program="$win32/bench/wine/catalogue_paths_bench.exe"
module="$win32/module/comobjs.dll"
for f in "$program" "$module" "$win32/bench/wine/replace_file_probe.exe" "$win32/bench/wine/file_stamp_bench.exe"; do
    [ -f "$f" ] || { echo "missing $f (cmake --build --preset win32 first)" >&2; exit 1; }
done
export WINEPREFIX="${PATHS_BENCH_WINEPREFIX:-$root/build/wineprefix-paths-bench}"
. "$root/scripts/wine-env.sh"
comobjs_wine_prefix
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
wine "$program" "$(comobjs_winpath "$module")" "$(comobjs_winpath "$work")" --budget "$budget" 2>&1 | tr -d '\r'
echo
echo "== a second thread looking for the file while it is replaced 2,000 times"
wine "$win32/bench/wine/replace_file_probe.exe" "$(comobjs_winpath "$work")" 2000 2>&1 | tr -d '\r'
echo
echo "== freshness checks of a file"
wine "$win32/bench/wine/file_stamp_bench.exe" "$(comobjs_winpath "$work")" 2>&1 | tr -d '\r'
wineserver -w 2>/dev/null || true
