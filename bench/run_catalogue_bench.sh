#!/usr/bin/env bash
# Runs the catalogue benchmarks: load and save of generated catalogues
# through the module's collection objects.
#
#   bench/run_catalogue_bench.sh [budget seconds per Wine size, default 3600]
#
# Native (catalogue_bench): 1,000, 10,000, 100,000 and 1,000,000 entries
# (CATALOGUE_BENCH_SIZES, e.g. 1000,10000, names others), the time per
# entry of the load and the save beside the profile engine's bare parse and
# write, the floor (a memchr line split; the same lines formatted and
# written once) and the peers (inih's INIReader, Python's configparser),
# with the ratios, the growth per size step and the peak memory of a load.
# Windows build under Wine: 1,000 and 10,000 entries; a step that runs past
# the budget is reported as such; then, per size, the load with string-list
# references beside its twin without them and against the native load of
# the same file in this run, the floor with objects on Windows beside the
# load, the finds, and late-bound gets. It runs in a Wine prefix of its own
# (CATALOGUE_BENCH_WINEPREFIX, default build/wineprefix-catalogue-bench);
# the 64-bit build too, when built, in a 64-bit prefix of its own
# (CATALOGUE_BENCH_WINEPREFIX64, default build/wineprefix64-catalogue-bench);
# CATALOGUE_BENCH_WINE=0 leaves them out.
#
# Needs the native and win32 builds (cmake --build --preset native / win32);
# NATIVE_BUILD, WIN32_BUILD and WIN64_BUILD name other build folders.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
native="${NATIVE_BUILD:-$root/build/native}"
win32="${WIN32_BUILD:-$root/build/win32}"
win64="${WIN64_BUILD:-$root/build/win64}"
budget="${1:-3600}"
bench="$native/bench/catalogue_bench"
wine_bench="$win32/bench/catalogue_bench.exe"
with_wine="${CATALOGUE_BENCH_WINE:-1}"
programs=("$bench")
[ "$with_wine" = 0 ] || programs+=("$wine_bench")
for program in "${programs[@]}"; do
    [ -f "$program" ] || { echo "missing $program (build it first)" >&2; exit 1; }
done

echo "== native, through the objects and the profile engine"
native_out="$(mktemp)"
trap 'rm -f "$native_out"' EXIT
"$bench" --sizes="${CATALOGUE_BENCH_SIZES:-1000,10000,100000,1000000}" | tee "$native_out"
[ "$with_wine" = 0 ] && exit 0
# The native load of the file with references, us an entry, by size.
native_references() {
    awk -v n="$1" '/^entries +with @/ { table = 1; next } table && NF == 0 { table = 0 }
        table && $1 == n { print $2 }' "$native_out"
}

# wine_run WIDTH PROGRAM: the Windows bench of one width, per size.
wine_run() {
    local width="$1" program="$2" n out status load save native
    echo
    echo "== Windows build under Wine, $width (budget ${budget} s per size)"
    printf '%-8s %-24s %-24s\n' entries "load" "save"
    for n in 1000 10000; do
        out="$(mktemp)"
        status=0
        timeout "$budget" "$COMOBJS_WINE" "$program" "$n" 2>&1 | tr -d '\r' >"$out" || status=$?
        load="$(awk '$1 == "RESULT" && $2 == "load" { printf "%.3f s (%d/s)", $4, $5 }' "$out")"
        save="$(awk '$1 == "RESULT" && $2 == "save" { printf "%.3f s (%d/s)", $4, $5 }' "$out")"
        [ -n "$load" ] || load="> ${budget} s"
        [ -n "$save" ] || save="> ${budget} s"
        printf '%-8s %-24s %-24s\n' "$n" "$load" "$save"
        [ "$status" -eq 0 ] || [ "$status" -eq 124 ] || { cat "$out" >&2; }
        native="$(native_references "$n")"
        awk -v n="$n" -v native="${native:-0}" '$1 == "RESULT" && ($2 == "references" || $2 == "finds") {
            if ($2 == "references") {
                printf "         references: %.4f s (%.3f us an entry), without %.4f s, ratio %s", $4, $4 * 1e6 / n, $5, $6
                if (native > 0) printf "; against the native load of the same file (%.3f us): %.2f", native, $4 * 1e6 / n / native
                printf "\n"
            } else {
                ratios = sprintf("; name index build / load: %.2f, again %.2f", $15 / $25, $22 / $25)
                $1 = ""; $2 = ""; $3 = ""; print "         finds:" $0 ratios } }
            $1 == "RESULT" && $2 == "floor" {
                printf "         floor with objects (%d-byte entries): %.3f us an entry; load %.3f, %s x it\n", $7,
                    $4 * 1e6 / n, $5 * 1e6 / n, $6 }
            $1 == "RESULT" && $2 == "late-bound" { $1 = ""; print "        " $0 }' "$out"
        rm -f "$out"
    done
    # A run stopped by the budget leaves its files in Wine's temporary folder.
    rm -rf "$WINEPREFIX"/drive_c/users/*/Temp/comobjs-catalogue-bench-* 2>/dev/null || true
    wineserver -w 2>/dev/null || true
}

# Prefixes of their own: a run this long must not share a Wine server that
# tests stop and start.
export WINEPREFIX="${CATALOGUE_BENCH_WINEPREFIX:-$root/build/wineprefix-catalogue-bench}"
. "$root/scripts/wine-env.sh"
comobjs_wine_prefix
wine_run win32 "$wine_bench"
if [ -f "$win64/bench/catalogue_bench.exe" ]; then
    export COMOBJS_WINE_ARCH=win64
    export COMOBJS_WINEPREFIX64="${CATALOGUE_BENCH_WINEPREFIX64:-$root/build/wineprefix64-catalogue-bench}"
    . "$root/scripts/wine-env.sh"
    comobjs_wine_prefix
    wine_run win64 "$win64/bench/catalogue_bench.exe"
fi
