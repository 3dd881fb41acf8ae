#!/usr/bin/env bash
# The top functions of a catalogue load and of a save, by instructions
# (valgrind's callgrind): one load and one save of N entries through the
# module, each collected on its own.
#
#   bench/profile_catalogue_load.sh [entries, default 10000] [functions shown, default 25]
#
# Needs the native build (cmake --build --preset native); NATIVE_BUILD names
# another build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
native="${NATIVE_BUILD:-$root/build/native}"
entries="${1:-10000}"
shown="${2:-25}"
bench="$native/bench/catalogue_bench"
[ -x "$bench" ] || { echo "missing $bench (build it first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
work="$(mktemp -d /tmp/catalogue-profile-XXXXXX)"
trap 'rm -rf "$work"' EXIT
for part in Load Save; do
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect="*Profiled${part}*" \
        --callgrind-out-file="$work/$part.out" "$bench" --profile="$entries" >/dev/null 2>"$work/$part.log" ||
        { cat "$work/$part.log" >&2; exit 1; }
    total="$(callgrind_annotate "$work/$part.out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')"
    echo "== ${part,,} of $entries entries: $total instructions, $((total / entries)) per entry"
    # Inclusive costs of the module's and the engine's functions show where
    # the time goes below the entry points; exclusive ones which functions do
    # the work. Long template names are cut.
    echo "-- inclusive (module and engine)"
    callgrind_annotate --inclusive=yes "$work/$part.out" >"$work/$part.inclusive" || true
    grep -E '^ *[0-9,]+ \(' "$work/$part.inclusive" | grep -E ' (runstrings|support|platform|kit)/' |
        grep -E 'comobjs::|profile::|Profile' | awk 'NR <= '"$shown" | cut -c1-170 || true
    echo "-- exclusive"
    callgrind_annotate "$work/$part.out" >"$work/$part.exclusive" || true
    grep -E '^ *[0-9,]+ \(' "$work/$part.exclusive" | grep -v 'PROGRAM TOTALS' | awk 'NR <= '"$shown" |
        cut -c1-170 || true
    echo
done
