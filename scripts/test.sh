#!/usr/bin/env bash
# Installs what is missing, builds every target (Linux, 32-bit and 64-bit
# Windows, the sanitizer, thread-sanitizer and fuzz builds of the Linux
# target and the release builds) and runs every test of each. The Windows tests, which mostly wait on Wine, run while
# the next target builds; their output follows at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/wine-env.sh
jobs="$(nproc)"
status=0
timings=()
later=()
mkdir -p build
build_preset() {
    local start=$SECONDS
    echo "=== $1: configure and build"
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$jobs"
    timings+=("$1: build $((SECONDS - start)) s")
}
test_preset() {
    local start=$SECONDS
    echo "=== $1: tests"
    ctest --preset "$1" -j "$jobs" || status=1
    timings+=("$1: tests $((SECONDS - start)) s")
}
# Runs the tests in the background; finish_tests reports them.
test_preset_later() {
    ( start=$SECONDS
      rc=0
      ctest --preset "$1" -j "$jobs" >"build/$1.tests.log" 2>&1 </dev/null || rc=$?
      echo "$rc $((SECONDS - start))" >"build/$1.tests.result" ) &
    later+=("$1")
}
finish_tests() {
    local preset rc seconds
    wait
    for preset in "${later[@]}"; do
        echo "=== $preset: tests"
        cat "build/$preset.tests.log"
        read -r rc seconds <"build/$preset.tests.result" || rc=1
        [ "$rc" -eq 0 ] || status=1
        timings+=("$preset: tests ${seconds:-?} s (beside the next build)")
    done
    later=()
}

# Both Wine prefixes (made once per checkout) are made while the Linux
# targets build; a test that needs one before it is ready waits for it.
for arch in win32 win64; do
    ( COMOBJS_WINE_ARCH=$arch; . scripts/wine-env.sh; comobjs_wine_prefix ) </dev/null >/dev/null 2>&1 &
done

build_preset native; test_preset native
build_preset native-sanitize; test_preset native-sanitize
build_preset native-tsan; test_preset native-tsan
build_preset win32; test_preset_later win32
build_preset win64; test_preset_later win64
build_preset fuzz; test_preset fuzz
# What ships: module and tool only, stripped; install, package and installer tests.
build_preset native-release; test_preset native-release
finish_tests
# The two installer tests share one prefix: one after the other.
build_preset win32-release; test_preset_later win32-release
build_preset win64-release; finish_tests; test_preset win64-release

# Nothing of Wine outlives the tests: each prefix's server ends here.
for prefix in build/wineprefix*/; do
    ( export WINEPREFIX="$PWD/$prefix"; wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true )
done
printf '=== %s\n' "${timings[@]}" "total $SECONDS s"
if [ "$status" -ne 0 ]; then
    echo "some tests failed"
fi
exit "$status"
