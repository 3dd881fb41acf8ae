#!/usr/bin/env bash
# Runs the catalogue benchmark: load and save of generated catalogues through
# the module's collection objects.
#
#   bench/run_catalogue_bench.sh [budget seconds per Wine size, default 3600]
#
# Native (Google Benchmark): 1,000, 10,000 and 100,000 entries, with entries
# per second, the growth of the time per entry, the peak memory per entry
# and the ratios to the profile engine's bare parse and bare write.
# Windows build under Wine: 1,000 and 10,000 entries over Wine's own profile
# functions, which re-read and rewrite the whole file on every call, so the
# save grows with the square of the catalogue; a step that runs past the
# budget is reported as such. It runs in a Wine prefix of its own
# (CATALOGUE_BENCH_WINEPREFIX, default build/wineprefix-catalogue-bench).
#
# Needs the native and win32 builds (cmake --build --preset native / win32);
# NATIVE_BUILD and WIN32_BUILD name other build folders.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
native="${NATIVE_BUILD:-$root/build/native}"
win32="${WIN32_BUILD:-$root/build/win32}"
budget="${1:-3600}"
bench="$native/bench/catalogue_bench"
wine_bench="$win32/bench/catalogue_bench.exe"
for program in "$bench" "$wine_bench"; do
    [ -f "$program" ] || { echo "missing $program (build it first)" >&2; exit 1; }
done

echo "== native, through the objects and the profile engine"
"$bench" --benchmark_min_time=0.2 --benchmark_repetitions=3 --benchmark_color=false

echo
echo "== Windows build under Wine (budget ${budget} s per size)"
# A prefix of its own: a run this long must not share a Wine server that
# tests stop and start.
export WINEPREFIX="${CATALOGUE_BENCH_WINEPREFIX:-$root/build/wineprefix-catalogue-bench}"
. "$root/scripts/wine-env.sh"
comobjs_wine_prefix
printf '%-8s %-24s %-24s\n' entries "load" "save"
for n in 1000 10000; do
    out="$(mktemp)"
    status=0
    timeout "$budget" wine "$wine_bench" "$n" 2>&1 | tr -d '\r' >"$out" || status=$?
    load="$(awk '$1 == "RESULT" && $2 == "load" { printf "%.3f s (%d/s)", $4, $5 }' "$out")"
    save="$(awk '$1 == "RESULT" && $2 == "save" { printf "%.3f s (%d/s)", $4, $5 }' "$out")"
    [ -n "$load" ] || load="> ${budget} s"
    [ -n "$save" ] || save="> ${budget} s"
    printf '%-8s %-24s %-24s\n' "$n" "$load" "$save"
    [ "$status" -eq 0 ] || [ "$status" -eq 124 ] || { cat "$out" >&2; }
    rm -f "$out"
done
# A run stopped by the budget leaves its files in Wine's temporary folder.
rm -rf "$WINEPREFIX"/drive_c/users/*/Temp/comobjs-catalogue-bench-* 2>/dev/null || true
wineserver -w 2>/dev/null || true
