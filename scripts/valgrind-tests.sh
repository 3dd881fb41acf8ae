#!/usr/bin/env bash
# Runs every native test program once under valgrind's memcheck (errors and
# definite leaks fail it), four at a time, each with the environment and
# folder ctest gives its tests. Not part of scripts/test.sh: it takes half a
# minute on four quiet cores (two and a half on a busy machine), and the test
# command has no time to spare.
#
#   scripts/valgrind-tests.sh [BUILD_DIR]      (default build/native, built)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build/native}" && pwd)"
log="$build/valgrind"
rm -rf "$log"
mkdir -p "$log"
# One line per program: its folder, how many environment entries follow, the
# entries (NAME=VALUE), then its command. A GoogleTest program runs all its
# cases at once (ctest's --gtest_ arguments dropped), the others as ctest
# runs them.
ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
seen = set()
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    if not command or command[0] in seen or "/cmake" in command[0]:
        continue
    seen.add(command[0])
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    environment = props.get("ENVIRONMENT", [])
    command = [a for a in command if not a.startswith("--gtest_")]
    folder = props.get("WORKING_DIRECTORY", ".")
    print("\t".join([folder, str(len(environment))] + environment + command))
' >"$log/programs.txt"

run_one() {
    local log="$1" line="$2" folder count name start rc
    local -a fields environment command
    IFS=$'\t' read -r -a fields <<<"$line"
    folder="${fields[0]}"
    count="${fields[1]}"
    environment=("${fields[@]:2:$count}")
    command=("${fields[@]:$((2 + count))}")
    name="$(basename "${command[0]}")"
    start=$SECONDS
    rc=0
    ( cd "$folder" && env "${environment[@]}" timeout -s KILL 900 \
        valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
                 --log-file="$log/$name.valgrind" "${command[@]}" ) >"$log/$name.out" 2>&1 || rc=$?
    echo "$name: exit $rc, $((SECONDS - start)) s, $(grep -ho 'ERROR SUMMARY: [0-9]* errors' "$log/$name.valgrind" 2>/dev/null | sort -u | tr '\n' ' ')"
}
export -f run_one
start=$SECONDS
status=0
tr '\n' '\0' <"$log/programs.txt" | xargs -0 -P 4 -I{} bash -c 'run_one "$0" "$1"' "$log" {} | tee "$log/summary.txt"
grep -qv ": exit 0," "$log/summary.txt" && status=1
echo "valgrind: $((SECONDS - start)) s in all; logs in $log"
[ "$status" -eq 0 ] || echo "some programs failed under valgrind"
exit "$status"
