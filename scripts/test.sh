#!/usr/bin/env bash
# Installs what is missing, builds every target (Linux, 32-bit and 64-bit
# Windows, plus the sanitizer and fuzz builds of the Linux target) and runs
# every test of each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/wine-env.sh
jobs="$(nproc)"
status=0
run_preset() {
    local preset="$1" start=$SECONDS built
    echo "=== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    built=$SECONDS
    echo "=== $preset: tests"
    ctest --preset "$preset" -j "$jobs" || status=1
    timings+=("$preset: build $((built - start)) s, tests $((SECONDS - built)) s")
}
timings=()
comobjs_wine_prefix
run_preset native
run_preset native-sanitize
run_preset native-tsan
run_preset win32
run_preset win64
run_preset fuzz
# What ships: module and tool only, stripped; install, package and installer tests.
run_preset native-release
run_preset win32-release
run_preset win64-release
# Nothing of Wine outlives the tests: each prefix's server ends here.
for arch in win32 win64; do
    ( COMOBJS_WINE_ARCH=$arch; . scripts/wine-env.sh; wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true )
done
printf '=== %s\n' "${timings[@]}" "total $SECONDS s"
if [ "$status" -ne 0 ]; then
    echo "some tests failed"
fi
exit "$status"
